// One window per user, with the real program: a later start hands its files to the running
// one and ends with 0, and the running one takes them. Both run from a copy of the program's
// folder (a development run keeps its settings there) in this test's own home and runtime
// folder, so that they never meet an instance of whoever runs the tests.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

class TestHandover : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_program;

    // The program beside a data folder of its own: the shipped files linked, the private ones fresh.
    void makeProgramFolder()
    {
        const QDir app(m_dir.filePath(QStringLiteral("app")));
        QVERIFY(QDir().mkpath(app.filePath(QStringLiteral("data"))));
        m_program = app.filePath(QStringLiteral("velmora"));
        if (::link(VELMORA_PROGRAM, QFile::encodeName(m_program).constData()) != 0)
            QVERIFY(QFile::copy(QStringLiteral(VELMORA_PROGRAM), m_program));
        const QDir shipped(QStringLiteral(VELMORA_DATA_DIR));
        for (const QString &entry : shipped.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (entry != QLatin1String("runcounter.txt") && entry != QLatin1String("settings.json"))
                QVERIFY(QFile::link(shipped.filePath(entry), app.filePath(QStringLiteral("data/") + entry)));
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile file(app.filePath(QStringLiteral("data/") + name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        };
        // Past the first run's terms, on a folder with one calendar.
        const QString calendars = m_dir.filePath(QStringLiteral("calendars"));
        QVERIFY(QDir().mkpath(calendars));
        write(QStringLiteral("runcounter.txt"), "5\n");
        write(QStringLiteral("settings.json"), "{\"calendarsfolder\": \"" + QFile::encodeName(calendars) + "\"}");
    }

private slots:
    void laterStartHandsOverAndEnds()
    {
        makeProgramFolder();
        const QString socket = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("velmora.socket"));
        QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && !QFileInfo::exists(socket),
                 "needs a runtime folder of its own");
        QProcess first;
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(m_program, {});
        QVERIFY(first.waitForStarted(60000));
        const auto stop = qScopeGuard([&first] {
            first.terminate();
            if (!first.waitForFinished(60000)) {
                first.kill();
                first.waitForFinished(60000);
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 120000);

        const QString folder = m_dir.filePath(QStringLiteral("downloads"));
        QVERIFY(QDir().mkpath(folder));
        struct Start {
            QStringList arguments;
            QString handedOver;
        };
        const Start starts[] = {
            {{QStringLiteral("invite.ics"), QStringLiteral("/elsewhere/holidays.ics")},
             QDir(folder).filePath(QStringLiteral("invite.ics")) + QStringLiteral("|/elsewhere/holidays.ics")},
            {{}, QString()}, // from the menu: only the window
        };
        QByteArray output;
        for (const Start &start : starts) {
            QProcess later;
            later.setWorkingDirectory(folder);
            later.setProcessChannelMode(QProcess::ForwardedChannels);
            later.start(m_program, start.arguments);
            QVERIFY(later.waitForFinished(120000));
            QCOMPARE(later.exitStatus(), QProcess::NormalExit);
            QCOMPARE(later.exitCode(), 0);
            // What the running one took shows in its trace lines, which a release build leaves out.
            if (VELMORA_TRACES) {
                const QByteArray expected = "a later start handed over: " + start.handedOver.toUtf8() + "\n";
                QTRY_VERIFY_WITH_TIMEOUT((output += first.readAll()).contains(expected), 120000);
                output.clear();
            }
        }
        QCOMPARE(first.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestHandover)
#include "tst_handover.moc"
