// "Repeating events" set to "Every date", through the real window: the month's cells and the
// Event List show repeats, spans and times; an occurrence opens its event's Edit Event with
// the repeat line; its deletes and copy; and the saved file changes only where the edit did.
#include "app/compose.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "month_screen/eventdialogs.h"
#include "month_screen/monthgui.h"
#include "settings_screen/settingsgui.h"
#include "support/quicksupport.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

// The tests run on Berlin's clock in the C locale: short times read "09:30".
// A weekly stand-up on Tuesdays (the 13 January one moved to Wednesday 11:00, the 27th
// cancelled, the 20th deleted by an EXDATE), an all-day event on its own, a three-day trip
// and an evening flight from New York that lands the next morning.
const QByteArray kHome =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other App//EN\r\n"
    "BEGIN:VEVENT\r\nUID:standup\r\nDTSTAMP:20251111T111111Z\r\n"
    "DTSTART;TZID=Europe/Berlin:20260106T093000\r\nDTEND;TZID=Europe/Berlin:20260106T100000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=10\r\nEXDATE;TZID=Europe/Berlin:20260120T093000\r\n"
    "SUMMARY:Stand-up\r\nCATEGORIES:blue\r\nX-OTHER;P=\"a,b\":kept as written\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:dentist\r\nDTSTAMP:20251201T080000Z\r\nDTSTART;VALUE=DATE:20260106\r\n"
    "SUMMARY:Dentist\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:standup\r\nDTSTAMP:20251201T080000Z\r\n"
    "RECURRENCE-ID;TZID=Europe/Berlin:20260113T093000\r\n"
    "DTSTART;TZID=Europe/Berlin:20260114T110000\r\nDTEND;TZID=Europe/Berlin:20260114T113000\r\n"
    "SUMMARY:Stand-up (moved)\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:standup\r\nDTSTAMP:20251201T080000Z\r\n"
    "RECURRENCE-ID;TZID=Europe/Berlin:20260127T093000\r\n"
    "DTSTART;TZID=Europe/Berlin:20260127T093000\r\nSTATUS:CANCELLED\r\nSUMMARY:Stand-up\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:trip\r\nDTSTAMP:20251201T080000Z\r\n"
    "DTSTART;VALUE=DATE:20260122\r\nDTEND;VALUE=DATE:20260125\r\nSUMMARY:Trip to Rome\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:flight\r\nDTSTAMP:20251201T080000Z\r\n"
    "DTSTART;TZID=America/New_York:20260128T170000\r\nDTEND;TZID=Europe/Berlin:20260129T080000\r\n"
    "SUMMARY:Flight to Berlin\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

QStringList linesOf(const QByteArray &file)
{
    QStringList lines = QString::fromUtf8(file).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines of the VEVENT that holds `marker`, from BEGIN to END.
std::pair<qsizetype, qsizetype> veventAround(const QStringList &lines, const QString &marker)
{
    const qsizetype at = lines.indexOf(marker);
    qsizetype begin = at, end = at;
    while (begin > 0 && lines[begin] != QLatin1String("BEGIN:VEVENT"))
        --begin;
    while (end < lines.size() && lines[end] != QLatin1String("END:VEVENT"))
        ++end;
    return {begin, end};
}

struct Window {
    QTemporaryDir data;
    QTemporaryDir priv;
    QString calendars;
    bool showRepeats;
    CalendarTables tables; // the app's calendars; outlives it
    std::unique_ptr<Composition> app;

    Window(const QString &calendarsFolder, bool showRepeats) : calendars(calendarsFolder), showRepeats(showRepeats)
    {
        start();
    }
    ~Window() { stop(); }

    void start()
    {
        for (const QString &name : {HELP_FILE, ABOUT_FILE, TERMS_OF_USE_FILE})
            writeFile(data.filePath(name), "text\n");
        writeFile(QDir(priv.path()).filePath(RUNCOUNT_FILE), "5");
        writeFile(QDir(priv.path()).filePath(SETTINGS_FILE),
                  QStringLiteral("{\"calendarsfolder\": \"%1\", \"showrepeats\": %2}")
                      .arg(calendars, showRepeats ? QStringLiteral("true") : QStringLiteral("false"))
                      .toUtf8());
        app = compose(AppFolders{data.path(), priv.path()}, tables);
        QVERIFY(app->velmora().build());
        app->velmora().on_start();
        QSignalSpy loadedNow(app->storage(), &CalendarsStorage::loadFinished);
        QVERIFY(loadedNow.wait(30000));
        window()->resize(900, 720);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        closeAllPopups();
        show(QDate(2026, 1, 5));
    }
    void stop()
    {
        app.reset();
        tables.clear();
    }
    void restart()
    {
        stop();
        start();
    }
    void show(QDate date) const
    {
        app->screens()->on_goto_date(date);
        QVERIFY(runPostedWork());
        QVERIFY(waitForFrame(window()));
    }
    void save() const
    {
        QSignalSpy saved(app->storage(), &CalendarsStorage::saveFinished);
        app->storage()->run_with_calendars_folder(FolderOp::BackupAndSave);
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), 60000);
        QCOMPARE(saved.first().at(1).toStringList(), QStringList());
        closeAllPopups();
    }

    [[nodiscard]] QQuickWindow *window() const { return app->window(); }
    [[nodiscard]] QQuickItem *item(const QString &name) const { return findItem(window()->contentItem(), name); }
    void closeAllPopups() const
    {
        while (!app->popupStack()->empty())
            app->popupStack()->pop();
        QVERIFY(waitForPopupsSettled(window()));
    }
    [[nodiscard]] QStringList titles() const
    {
        QStringList out;
        for (const Popup &p : app->popupStack()->popups())
            out << p.title;
        return out;
    }
    void click(const QString &name) const
    {
        QVERIFY(waitForPopupsSettled(window()));
        QQuickItem *it = nullptr;
        QTRY_VERIFY2((it = item(name)) != nullptr && it->isVisible(), qPrintable(name));
        const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }
    [[nodiscard]] int cellOf(int day) const { return app->monthgui()->viewdate().day_to_index(day); }
    [[nodiscard]] QStringList cellTexts(int day) const
    {
        QStringList out;
        for (const auto &row : app->monthgui()->days()->events(cellOf(day))->rows())
            out << row.labelText;
        return out;
    }
    // Taps the label of `day` that reads `text`.
    void tapLabel(int day, const QString &text) const
    {
        const int cell = cellOf(day);
        const qsizetype row = cellTexts(day).indexOf(text);
        QVERIFY2(row >= 0, qPrintable(text));
        QQuickItem *dayEvents = item(QStringLiteral("dayevents%1").arg(cell));
        QVERIFY(dayEvents);
        QMetaObject::invokeMethod(dayEvents, "positionViewAtIndex", Q_ARG(int, int(row)), Q_ARG(int, 0));
        click(QStringLiteral("eventlabel%1_%2").arg(cell).arg(row));
        QTRY_COMPARE(titles(), QStringList{QStringLiteral("Edit Event")});
    }
    void longPressDay(int day) const
    {
        QQuickItem *it = item(QStringLiteral("daynumlabel%1").arg(cellOf(day)));
        QVERIFY(it);
        const QPoint centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
        TapRecognizer &taps = app->monthgui()->taps();
        double now = taps.now();
        taps.setClock([&now] { return now; });
        QTest::mousePress(window(), Qt::LeftButton, {}, centre);
        now += 1.0;
        QTest::mouseRelease(window(), Qt::LeftButton, {}, centre);
        taps.setClock(steadyClock());
    }
    [[nodiscard]] EditEventDialog *editDialog() const
    {
        const Popup *top = app->popupStack()->top();
        return top ? qobject_cast<EditEventDialog *>(top->body.data()) : nullptr;
    }
};

using DayTexts = QList<std::pair<int, QStringList>>;

} // namespace

class TestMonthRepeats : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cals;

    [[nodiscard]] QString homePath() const { return QDir(m_cals.path()).filePath(QStringLiteral("home.ics")); }
    std::unique_ptr<Window> open(bool showRepeats = true)
    {
        writeFile(homePath(), kHome);
        QDir(QDir(m_cals.path()).filePath(BACKUPS_SUBDIR_NAME)).removeRecursively();
        return std::make_unique<Window>(m_cals.path(), showRepeats);
    }

private slots:
    // What January's cells show under each choice; the choice made on the Settings screen
    // refills the month at once.
    void cellsUnderEachChoice_data()
    {
        QTest::addColumn<bool>("showRepeats");
        QTest::addColumn<DayTexts>("expected");
        QTest::newRow("First date only")
            << false
            << DayTexts{{6, {"Stand-up", "Dentist"}}, {13, {}}, {14, {"Stand-up (moved)"}}, {20, {}},
                        {22, {"Trip to Rome"}}, {23, {}}, {27, {"Stand-up"}}, {28, {"Flight to Berlin"}}, {29, {}}};
        QTest::newRow("Every date")
            << true
            << DayTexts{{6, {"Dentist", "09:30 Stand-up"}}, {13, {}}, {14, {"11:00 Stand-up (moved)"}}, {20, {}},
                        {22, {"Trip to Rome"}}, {23, {"Trip to Rome"}}, {24, {"Trip to Rome"}}, {25, {}},
                        {27, {}}, {28, {"23:00 Flight to Berlin"}}, {29, {"Flight to Berlin"}}};
    }
    void cellsUnderEachChoice()
    {
        QFETCH(bool, showRepeats);
        QFETCH(DayTexts, expected);
        auto w = open(!showRepeats);
        w->app->settingsgui()->on_showrepeats_menu_tap(showRepeats ? SettingsGUI::everyDate : SettingsGUI::firstDateOnly);
        for (const auto &[day, texts] : expected)
            QCOMPARE(w->cellTexts(day), texts);
        // Another month: the series goes on (February) or shows nowhere but its first date.
        w->show(QDate(2026, 2, 1));
        QCOMPARE(w->cellTexts(3), showRepeats ? QStringList{"09:30 Stand-up"} : QStringList{});
        QCOMPARE(w->cellTexts(10), showRepeats ? QStringList{"09:30 Stand-up"} : QStringList{});
        w->show(QDate(2026, 3, 1));
        QCOMPARE(w->cellTexts(10), showRepeats ? QStringList{"09:30 Stand-up"} : QStringList{}); // the 10th
        QCOMPARE(w->cellTexts(17), QStringList{});
    }

    // A day whose only event is a later date of a span lists it; a tap on the list's entry
    // opens the event with the date tapped and the repeat line.
    void eventListShowsTheCellsOccurrences()
    {
        auto w = open();
        QCOMPARE(w->app->monthgui()->days()->events(w->cellOf(23))->count(), 1);
        w->click(QStringLiteral("daynumlabel%1").arg(w->cellOf(6)));
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Event List for Jan 6, 2026")});
        auto *list = qobject_cast<EventListDialog *>(w->app->popupStack()->top()->body.data());
        QVERIFY(list);
        QStringList texts;
        for (const QVariant &entry : list->events())
            texts << entry.toMap().value(QStringLiteral("text")).toString();
        QCOMPARE(texts, w->cellTexts(6));
        w->click(QStringLiteral("listevent_1"));
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Edit Event")});
        QCOMPARE(w->editDialog()->summary(), QStringLiteral("Stand-up"));
        QCOMPARE(w->editDialog()->date(), QStringLiteral("Jan 6, 2026"));
        QCOMPARE(w->editDialog()->repeatText(), QStringLiteral("Repeats every week on Tuesday, 10 times"));
        w->closeAllPopups();

        // A day of the trip after its first opens the list, not Add Event.
        w->click(QStringLiteral("daynumlabel%1").arg(w->cellOf(23)));
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Event List for Jan 23, 2026")});
    }

    // An occurrence's Edit Event: the date tapped, the repeat line named by its own words, and
    // an update that retitles the whole series (not its moved instance, which has its own title).
    void occurrenceEditsTheSeries()
    {
        auto w = open();
        w->show(QDate(2026, 2, 3));
        w->tapLabel(3, QStringLiteral("09:30 Stand-up"));
        QCOMPARE(w->editDialog()->date(), QStringLiteral("Feb 3, 2026"));
        const QString repeatLine = QStringLiteral("Repeats every week on Tuesday, 10 times");
        QQuickItem *line = nullptr;
        QTRY_VERIFY((line = w->item(repeatLine)) != nullptr);
        QVERIFY(line->isVisible());
        QCOMPARE(line->property("text").toString(), repeatLine);
        const QObject *accessible = nullptr;
        for (const QObject *child : line->children())
            if (child->inherits("QQuickAccessibleAttached"))
                accessible = child;
        QVERIFY(accessible);
        QCOMPARE(accessible->property("name").toString(), repeatLine);
        QCOMPARE(accessible->property("role").toInt(), int(QAccessible::StaticText));

        w->editDialog()->setSummary(QStringLiteral("Team stand-up"));
        w->click(QStringLiteral("update"));
        QTRY_COMPARE(w->titles(), QStringList());
        QCOMPARE(w->cellTexts(10), QStringList{"09:30 Team stand-up"});
        w->show(QDate(2026, 1, 6));
        QCOMPARE(w->cellTexts(6), (QStringList{"Dentist", "09:30 Team stand-up"}));
        QCOMPARE(w->cellTexts(14), QStringList{"11:00 Stand-up (moved)"});

        // An event that does not repeat has no repeat line, even where the index shows it.
        w->tapLabel(28, QStringLiteral("23:00 Flight to Berlin"));
        QCOMPARE(w->editDialog()->repeatText(), QString());
        QCOMPARE(w->editDialog()->date(), QStringLiteral("Jan 28, 2026"));
    }

    // "This One" adds one EXDATE, in DTSTART's zone, for the instance tapped (a moved one by its
    // original start); the save changes the master's DTSTAMP and adds that line, nothing else.
    void deleteThisOne_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("exdate");
        QTest::newRow("an instance") << QDate(2026, 2, 10) << "09:30 Stand-up"
                                     << "EXDATE;TZID=Europe/Berlin:20260210T093000";
        QTest::newRow("the moved instance") << QDate(2026, 1, 14) << "11:00 Stand-up (moved)"
                                            << "EXDATE;TZID=Europe/Berlin:20260113T093000";
    }
    void deleteThisOne()
    {
        QFETCH(QDate, day);
        QFETCH(QString, label);
        QFETCH(QString, exdate);
        auto w = open();
        w->show(day);
        w->tapLabel(day.day(), label);
        w->click(QStringLiteral("delete"));
        QTRY_COMPARE(w->titles().last(), QStringLiteral("Confirm Event Delete"));
        QCOMPARE(w->app->popupStack()->top()->body->message(), EditEventDialog::deleteOccurrenceMessage);
        // Cancel keeps everything; the dialog stays.
        w->click(QStringLiteral("confirmno"));
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Edit Event")});
        QVERIFY(!*w->tables.dirty.find(QStringLiteral("home.ics")));
        w->click(QStringLiteral("delete"));
        QTRY_COMPARE(w->titles().last(), QStringLiteral("Confirm Event Delete"));
        QCOMPARE(w->item(QStringLiteral("confirmyes"))->property("text").toString(), QStringLiteral("This One"));
        w->click(QStringLiteral("confirmyes"));
        QTRY_COMPARE(w->titles(), QStringList());
        QCOMPARE(w->cellTexts(day.day()), QStringList());
        w->save();

        QStringList expected = linesOf(kHome);
        const QStringList after = linesOf(readFile(homePath()));
        const qsizetype stamp = expected.indexOf(QStringLiteral("DTSTAMP:20251111T111111Z"));
        QVERIFY(after.value(stamp).startsWith(QLatin1String("DTSTAMP:")));
        QVERIFY(after.value(stamp) != expected[stamp]);
        expected[stamp] = after.value(stamp);
        expected.insert(veventAround(expected, QStringLiteral("UID:standup")).second, exdate);
        QCOMPARE(after, expected);

        // Read again: the instance stays away, the next one is there.
        w->restart();
        w->show(day);
        QCOMPARE(w->cellTexts(day.day()), QStringList());
        w->show(QDate(2026, 2, 17));
        QCOMPARE(w->cellTexts(17), QStringList{"09:30 Stand-up"});
    }

    // "Whole Series", reached by the keyboard from the question's Cancel, takes the master and
    // both overrides out of the file; every other line stays as it was.
    void deleteWholeSeries()
    {
        auto w = open();
        w->window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
        w->show(QDate(2026, 2, 3));
        w->tapLabel(3, QStringLiteral("09:30 Stand-up"));
        w->click(QStringLiteral("delete"));
        QTRY_COMPARE(w->titles().last(), QStringLiteral("Confirm Event Delete"));
        QVERIFY(waitForPopupsSettled(w->window()));
        const auto focusName = [&w] {
            const QQuickItem *focus = w->window()->activeFocusItem();
            return focus ? focus->objectName() : QString();
        };
        QTRY_COMPARE(focusName(), QStringLiteral("confirmno"));
        QTest::keyClick(w->window(), Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("confirmother"));
        QCOMPARE(w->window()->activeFocusItem()->property("text").toString(), QStringLiteral("Whole Series"));
        QTest::keyClick(w->window(), Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("confirmyes"));
        QTest::keyClick(w->window(), Qt::Key_Backtab);
        QTest::keyClick(w->window(), Qt::Key_Space);
        QTRY_COMPARE(w->titles(), QStringList());
        QCOMPARE(w->cellTexts(3), QStringList());
        w->show(QDate(2026, 1, 6));
        QCOMPARE(w->cellTexts(6), QStringList{"Dentist"});
        QCOMPARE(w->cellTexts(14), QStringList());
        // Not even "First date only" finds a part of it.
        w->app->settingsgui()->on_showrepeats_menu_tap(SettingsGUI::firstDateOnly);
        for (const int day : {6, 14, 27})
            QVERIFY(!w->cellTexts(day).contains(QStringLiteral("Stand-up")));
        w->save();

        QStringList expected = linesOf(kHome);
        for (int part = 0; part < 3; ++part) {
            const auto [begin, end] = veventAround(expected, QStringLiteral("UID:standup"));
            expected.remove(begin, end - begin + 1);
        }
        QCOMPARE(linesOf(readFile(homePath())), expected);
    }

    // A copy of an occurrence pastes as an event of its own: one day, no repeats.
    void copiedOccurrencePastesAsOneEvent()
    {
        auto w = open();
        w->show(QDate(2026, 2, 3));
        w->tapLabel(3, QStringLiteral("09:30 Stand-up"));
        w->click(QStringLiteral("copy"));
        w->closeAllPopups();
        w->longPressDay(5);
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Paste Event")});
        w->click(QStringLiteral("create"));
        QTRY_COMPARE(w->titles(), QStringList());
        QCOMPARE(w->cellTexts(5), QStringList{"Stand-up"});
        QCOMPARE(w->cellTexts(12), QStringList{});
        const DayEvents *day5 = w->tables.events.find(Edate(2, 5, 2026));
        QVERIFY(day5 && day5->size() == 1);
        const ics::Component &pasted = *(*day5->begin())->veventobj;
        for (const char *name : {"RRULE", "RDATE", "EXDATE", "RECURRENCE-ID", "DTEND"})
            QVERIFY2(!pasted.hasProperty(name), name);
        QCOMPARE(pasted.property("DTSTART")->rawValue(), QByteArray("20260205"));
    }
};

QTEST_MAIN(TestMonthRepeats)
#include "tst_monthrepeats.moc"
