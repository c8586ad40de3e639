// A CalDAV account kept in the calendars folder by vdirsyncer, for real: a Radicale server on
// 127.0.0.1 with a temporary storage, vdirsyncer's singlefile storage writing one file per
// calendar, and our storage object (no window) loading, editing, merging and saving between
// the syncs. The server's side is read back through CalDAV itself.
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "settings/settings.h"
#include "support/storagehost.h"
#include "support/storagewaits.h"
#include "support/synctools.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <memory>

using namespace velmora;
using namespace velmora::testing;

namespace {

const QString kUser = QStringLiteral("test");
const QString kWork = QStringLiteral("work.ics");
const QString kHome = QStringLiteral("home.ics");

// One event as a CalDAV client stores it: a calendar object of its own.
QByteArray serverItem(const QByteArray &uid, const QByteArray &date, const QByteArray &summary, int sequence = 0,
                      const QByteArray &dtstamp = "20260101T090000Z")
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Server side//EN\r\nBEGIN:VEVENT\r\nUID:" + uid
           + "\r\nDTSTAMP:" + dtstamp + "\r\nDTSTART;VALUE=DATE:" + date + "\r\nSEQUENCE:" + QByteArray::number(sequence)
           + "\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The CalDAV side of the account, as any client on 127.0.0.1 sees it.
class CalDavClient
{
public:
    explicit CalDavClient(quint16 port) : m_base(QStringLiteral("http://127.0.0.1:%1").arg(port))
    {
        m_network.setProxy(QNetworkProxy::NoProxy);
    }

    // The HTTP status of the request, or 0 when no answer came; the answer's body into `body`.
    int send(const QByteArray &verb, const QString &path, const QByteArray &data = {},
             const QList<QPair<QByteArray, QByteArray>> &headers = {}, QByteArray *body = nullptr)
    {
        QNetworkRequest request(QUrl(m_base + path));
        request.setRawHeader("Authorization", "Basic " + (kUser + QStringLiteral(":x")).toUtf8().toBase64());
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, verb, data));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(60000)) {
            reply->abort();
            return 0;
        }
        if (body)
            *body = reply->readAll();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    [[nodiscard]] QString collection(const QString &name) const { return QStringLiteral("/%1/%2/").arg(kUser, name); }

    bool makeCalendar(const QString &name) { return send("MKCALENDAR", collection(name)) == 201; }

    bool putItem(const QString &href, const QByteArray &item)
    {
        const int status = send("PUT", href, item, {{"Content-Type", "text/calendar; charset=utf-8"}});
        return status == 201 || status == 204;
    }

    // The collection's items by their paths, read with one calendar-query; nullopt when the
    // server did not answer as a CalDAV server does.
    std::optional<QMap<QString, QByteArray>> items(const QString &name)
    {
        const QByteArray query = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                 "<c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
                                 "<d:prop><d:getetag/><c:calendar-data/></d:prop>"
                                 "<c:filter><c:comp-filter name=\"VCALENDAR\"/></c:filter></c:calendar-query>";
        QByteArray body;
        if (send("REPORT", collection(name), query,
                 {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}}, &body)
            != 207)
            return std::nullopt;
        QMap<QString, QByteArray> out;
        QXmlStreamReader xml(body);
        QString href;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("href"))
                href = xml.readElementText();
            else if (xml.name() == QLatin1String("calendar-data"))
                out.insert(href, xml.readElementText().toUtf8());
        }
        if (xml.hasError())
            return std::nullopt;
        return out;
    }

    // Every event the collection holds, as eventSummaries tells them.
    QStringList events(const QString &name)
    {
        const auto held = items(name);
        if (!held)
            return {QStringLiteral("<no answer>")};
        QStringList out;
        for (const QByteArray &item : *held)
            out << eventSummaries(item);
        std::sort(out.begin(), out.end());
        return out;
    }

    // The path of the item holding the event with this UID.
    QString hrefOf(const QString &name, const QString &uid)
    {
        const auto held = items(name);
        if (!held)
            return QString();
        for (auto it = held->cbegin(); it != held->cend(); ++it)
            if (eventSummaries(*it).value(0).startsWith(uid + QStringLiteral(": ")))
                return it.key();
        return QString();
    }

private:
    QString m_base;
    QNetworkAccessManager m_network;
};

QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

EventData *findEvent(CalendarTables &tables, const Edate &day, const QString &calendar, const QString &uid)
{
    DayEvents *events = tables.events.find(day);
    return events ? events->find(calendar, uid) : nullptr;
}

// False when there is no such event.
bool retitle(CalendarTables &tables, const Edate &day, const QString &calendar, const QString &uid, const QString &title)
{
    EventData *event = findEvent(tables, day, calendar, uid);
    if (!event)
        return false;
    EventData edited = *event;
    edited.summary = title;
    update_event_data(day, *event, edited, tables);
    return true;
}

void clearPopups(StorageHost &app)
{
    while (!app.popupStack()->empty())
        app.popupStack()->pop();
}

} // namespace

class TestCalDavChain : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root; // the server's storage and the tools' homes (the calendars folder in vdirsyncer's)
    ServerProcess m_server;
    quint16 m_port = 0;

    [[nodiscard]] QString path(const QString &relative) const { return QDir(m_root.path()).filePath(relative); }
    [[nodiscard]] QString toolHome() const { return path(QStringLiteral("vdirsyncer-home")); }
    [[nodiscard]] QString calendars() const { return QDir(toolHome()).filePath(QStringLiteral("Calendars")); }
    [[nodiscard]] QString calendarFile(const QString &name) const { return QDir(calendars()).filePath(name); }
    // Where vdirsyncer looks for its configuration in its home.
    [[nodiscard]] QString vdirsyncerConfig() const
    {
        return QDir(toolHome()).filePath(QStringLiteral(".config/vdirsyncer/config"));
    }

    // vdirsyncer as a user runs it; `input` answers its questions.
    ToolRun vdirsyncer(const QString &command, const QByteArray &input = {})
    {
        return runTool(QStringLiteral("vdirsyncer"), {command}, toolEnvironment(toolHome()), input);
    }

    void startServer()
    {
        QVERIFY(QDir().mkpath(path(QStringLiteral("radicale-home"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("server"))));
        // The port comes from a probe that closed it again; another program may take it first.
        for (int attempt = 0; attempt < 3 && !m_server.running(); ++attempt) {
            m_port = freeLocalPort();
            QVERIFY(m_port != 0);
            const QByteArray config = "[server]\nhosts = 127.0.0.1:" + QByteArray::number(m_port)
                                      + "\n[auth]\ntype = none\n[rights]\ntype = owner_only\n[storage]\nfilesystem_folder = "
                                      + QFile::encodeName(path(QStringLiteral("server")))
                                      + "\n[web]\ntype = none\n[logging]\nlevel = warning\n";
            QVERIFY(writeFile(path(QStringLiteral("radicale.conf")), config));
            if (!m_server.start(QStringLiteral("radicale"), {QStringLiteral("--config"), path(QStringLiteral("radicale.conf"))},
                                toolEnvironment(path(QStringLiteral("radicale-home"))), m_port))
                qInfo("Radicale did not come up at port %u:\n%s", m_port, m_server.output().constData());
        }
        QVERIFY2(m_server.running(), "Radicale (Debian's radicale, scripts/install-deps.sh) did not start");
        qInfo("Radicale runs as process %lld on 127.0.0.1:%u", static_cast<long long>(m_server.id()), m_port);
    }

    // The README's configuration, word for word but for the server's address and the account:
    // the calendars folder and the status under the tool's home.
    void writeVdirsyncerConfig()
    {
        QFile readme(QStringLiteral(VELMORA_README));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = readme.readAll().split('\n');
        const qsizetype start = lines.indexOf("    [general]");
        QVERIFY2(start >= 0, "no vdirsyncer configuration in the README");
        QByteArray config;
        for (qsizetype i = start; i < lines.size() && (lines[i].isEmpty() || lines[i].startsWith("    ")); ++i) {
            const QByteArray line = lines[i].mid(4);
            if (line.startsWith("url = "))
                config += "url = \"http://127.0.0.1:" + QByteArray::number(m_port) + "/\"\n";
            else if (line.startsWith("username = "))
                config += "username = \"test\"\n";
            else if (line.startsWith("password"))
                config += "password = \"x\"\n";
            else
                config += line + '\n';
        }
        QVERIFY2(config.contains("type = \"singlefile\"\npath = \"~/Calendars/%s.ics\"\n")
                     && config.contains("collections = [\"from b\"]"),
                 config.constData());
        QVERIFY(QDir().mkpath(QFileInfo(vdirsyncerConfig()).path()));
        QVERIFY(writeFile(vdirsyncerConfig(), config));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        const QString radicale = toolVersion(QStringLiteral("radicale"), {QStringLiteral("--version")});
        const QString vdirsyncer = toolVersion(QStringLiteral("vdirsyncer"), {QStringLiteral("--version")});
        qInfo("radicale %s; %s", qPrintable(radicale), qPrintable(vdirsyncer));
        QVERIFY2(!radicale.isEmpty() && !vdirsyncer.isEmpty(),
                 "radicale and vdirsyncer are needed (scripts/install-deps.sh installs them)");
        startServer();
    }

    void cleanupTestCase() { m_server.stop(); }

    // Ours: load, edit, add, delete, save, sync: the server holds exactly that. Theirs: the
    // server changes one event and adds one while we hold an unsaved edit of another; after
    // the sync the watcher reads the calendar we did not edit, the save merges the other, and
    // after a last sync the server and the files agree, with nothing of either side lost.
    void accountThroughVdirsyncer()
    {
        CalDavClient server(m_port);
        QVERIFY(server.makeCalendar(QStringLiteral("work")));
        QVERIFY(server.makeCalendar(QStringLiteral("home")));
        const QString work = server.collection(QStringLiteral("work"));
        const QString home = server.collection(QStringLiteral("home"));
        QVERIFY(server.putItem(work + QStringLiteral("w1.ics"), serverItem("w1", "20260105", "Dentist")));
        QVERIFY(server.putItem(work + QStringLiteral("w2.ics"), serverItem("w2", "20260106", "Standup")));
        QVERIFY(server.putItem(work + QStringLiteral("w3.ics"), serverItem("w3", "20260107", "Lunch")));
        QVERIFY(server.putItem(home + QStringLiteral("h1.ics"), serverItem("h1", "20260110", "Gym")));
        qInfo("on the server at first: work %s; home %s", qPrintable(server.events(QStringLiteral("work")).join(", ")),
              qPrintable(server.events(QStringLiteral("home")).join(", ")));

        // Into the calendars folder: discover makes each calendar's file (it asks first).
        QVERIFY(QDir().mkpath(calendars()));
        writeVdirsyncerConfig();
        if (QTest::currentTestFailed())
            return;
        ToolRun run = vdirsyncer(QStringLiteral("discover"), "y\ny\n");
        QVERIFY2(run.ok(), run.describe(QStringLiteral("vdirsyncer discover")).constData());
        run = vdirsyncer(QStringLiteral("sync"));
        QVERIFY2(run.ok(), run.describe(QStringLiteral("vdirsyncer sync")).constData());
        QCOMPARE(eventSummaries(readFile(calendarFile(kWork))),
                 QStringList({"w1: Dentist", "w2: Standup", "w3: Lunch"}));
        QCOMPARE(eventSummaries(readFile(calendarFile(kHome))), QStringList{"h1: Gym"});

        // Our side, with no window.
        QTemporaryDir priv;
        StorageHost app(priv.path());
        app.settings()->setValue(QStringLiteral("calendarsfolder"), calendars());
        QVERIFY(runFolderOpAndWait(app.storage(), FolderOp::Load));
        QVERIFY2(app.storage()->failedAtLoad().isEmpty(), qPrintable(app.storage()->failedAtLoad().value(0).second));
        QVERIFY(findEvent(app.tables(), Edate(1, 10, 2026), kHome, QStringLiteral("h1")));

        QVERIFY(retitle(app.tables(), Edate(1, 5, 2026), kWork, QStringLiteral("w1"), QStringLiteral("Dentist at 9")));
        EventData added;
        added.uid = ics_unique_id();
        added.calendar = kWork;
        added.summary = QStringLiteral("Review");
        const QString reviewUid = add_event_data(Edate(1, 8, 2026), added, app.tables()).uid;
        delete_event_data(Edate(1, 7, 2026), *findEvent(app.tables(), Edate(1, 7, 2026), kWork, QStringLiteral("w3")), app.tables());
        clearPopups(app);
        QVERIFY(runFolderOpAndWait(app.storage(), FolderOp::BackupAndSave));
        QVERIFY(runPostedWork());
        // The busy popup alone: nothing to merge.
        QVERIFY2(popupMessages(*app.popupStack()).size() == 1, qPrintable(popupMessages(*app.popupStack()).join('\n')));
        run = vdirsyncer(QStringLiteral("sync"));
        QVERIFY2(run.ok(), run.describe(QStringLiteral("vdirsyncer sync")).constData());

        const QStringList oursOnServer = sorted({"w1: Dentist at 9", "w2: Standup", reviewUid + ": Review"});
        QCOMPARE(server.events(QStringLiteral("work")), oursOnServer);
        QCOMPARE(server.events(QStringLiteral("home")), QStringList{"h1: Gym"});
        QCOMPARE(eventSummaries(readFile(calendarFile(kWork))), oursOnServer);

        // Theirs while ours waits unsaved: the server changes Standup and adds a call (and
        // changes the other calendar, which we left alone); we retitle Review.
        QVERIFY(retitle(app.tables(), Edate(1, 8, 2026), kWork, reviewUid, QStringLiteral("Review with Ann")));
        const QString standupHref = server.hrefOf(QStringLiteral("work"), QStringLiteral("w2"));
        QVERIFY(!standupHref.isEmpty());
        QVERIFY(server.putItem(standupHref, serverItem("w2", "20260106", "Standup moved", 1, "20260102T100000Z")));
        QVERIFY(server.putItem(work + QStringLiteral("w5.ics"), serverItem("w5", "20260109", "Phone call")));
        QVERIFY(server.putItem(server.hrefOf(QStringLiteral("home"), QStringLiteral("h1")),
                               serverItem("h1", "20260110", "Gym at 7", 1, "20260102T100000Z")));
        QSignalSpy reloaded(app.storage(), &CalendarsStorage::calendarsReloaded);
        auto reloadedNames = [&reloaded] {
            QStringList names;
            for (const QList<QVariant> &signal : reloaded)
                names << signal.first().toStringList();
            return names;
        };
        run = vdirsyncer(QStringLiteral("sync"));
        QVERIFY2(run.ok(), run.describe(QStringLiteral("vdirsyncer sync")).constData());
        QCOMPARE(eventSummaries(readFile(calendarFile(kWork))),
                 sorted({"w1: Dentist at 9", "w2: Standup moved", "w5: Phone call", reviewUid + ": Review"}));

        // The watcher reads the calendar without unsaved changes and leaves the other to the save.
        QTRY_VERIFY_WITH_TIMEOUT(reloadedNames().contains(kHome), 120000);
        QCOMPARE(findEvent(app.tables(), Edate(1, 10, 2026), kHome, QStringLiteral("h1"))->summary.text(), QStringLiteral("Gym at 7"));
        QVERIFY(!reloadedNames().contains(kWork));
        QCOMPARE(*app.tables().dirty.find(kWork), true);
        QCOMPARE(findEvent(app.tables(), Edate(1, 8, 2026), kWork, reviewUid)->summary.text(), QStringLiteral("Review with Ann"));
        QVERIFY(!findEvent(app.tables(), Edate(1, 9, 2026), kWork, QStringLiteral("w5")));

        clearPopups(app);
        QVERIFY(runFolderOpAndWait(app.storage(), FolderOp::BackupAndSave));
        QVERIFY(runPostedWork());
        const QString message = popupMessages(*app.popupStack()).value(1);
        QVERIFY2(message.contains(QStringLiteral("work.ics was changed in another app since it was loaded; your changes "
                                                 "were saved into its version.  Another app's changes kept: 1 event added, 1 changed.")),
                 qPrintable(message));
        QCOMPARE(findEvent(app.tables(), Edate(1, 6, 2026), kWork, QStringLiteral("w2"))->summary.text(), QStringLiteral("Standup moved"));
        QVERIFY(findEvent(app.tables(), Edate(1, 9, 2026), kWork, QStringLiteral("w5")));
        QCOMPARE(*app.tables().dirty.find(kWork), false);

        // The last sync: both sides hold everything, and one more sync has nothing to do.
        run = vdirsyncer(QStringLiteral("sync"));
        QVERIFY2(run.ok(), run.describe(QStringLiteral("vdirsyncer sync")).constData());
        const QStringList everything =
            sorted({"w1: Dentist at 9", "w2: Standup moved", "w5: Phone call", reviewUid + ": Review with Ann"});
        QCOMPARE(server.events(QStringLiteral("work")), everything);
        QCOMPARE(eventSummaries(readFile(calendarFile(kWork))), everything);
        QCOMPARE(server.events(QStringLiteral("home")), QStringList{"h1: Gym at 7"});
        QCOMPARE(eventSummaries(readFile(calendarFile(kHome))), QStringList{"h1: Gym at 7"});
        const QByteArray workFile = readFile(calendarFile(kWork));
        run = vdirsyncer(QStringLiteral("sync"));
        QVERIFY2(run.ok(), run.describe(QStringLiteral("vdirsyncer sync")).constData());
        QVERIFY2(!run.output.contains("Copying") && !run.output.contains("Deleting"), run.output.constData());
        QCOMPARE(readFile(calendarFile(kWork)), workFile);
        QCOMPARE(server.events(QStringLiteral("work")), everything);
        qInfo("on the server at last: work %s; home %s", qPrintable(server.events(QStringLiteral("work")).join(", ")),
              qPrintable(server.events(QStringLiteral("home")).join(", ")));
    }
};

QTEST_GUILESS_MAIN(TestCalDavChain)
#include "tst_caldavchain.moc"
