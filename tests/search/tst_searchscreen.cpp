// The search screen's wiring: Return in the term field searches, the lines show, and a tap on
// one opens its month on its day; a load and an edit have the index made before any search.
#include "app/compose.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "month_screen/eventdialogs.h"
#include "search/searchgui.h"
#include "settings/settings.h"
#include "support/appfixture.h"
#include "support/quicksupport.h"

#include <QGuiApplication>
#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Builds an all-day event: VALUE=DATE takes eight digits, so "20260307" is 7 March 2026. Lines end
// in CRLF as iCalendar requires, and the summary goes in unescaped, so callers keep commas,
// semicolons and backslashes out of it.
QByteArray vevent(const QByteArray &uid, const QByteArray &day, const QByteArray &summary)
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20250101T000000Z\r\nDTSTART;VALUE=DATE:" + day
        + "\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
}

// END:VCALENDAR is joined straight onto the events, so the argument must be whole event blocks
// that end in CRLF, as vevent() returns them.
QByteArray vcalendar(const QByteArray &events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + events + "END:VCALENDAR\r\n";
}

} // namespace

// The slots share one running app and run in the order they are declared: the first fills the
// tables, the next leaves the month screen showing, and the last swaps in other events.
class TestSearchScreen : public QObject
{
    Q_OBJECT

    AppFixture m_fx;
    QQuickWindow *m_window = nullptr;

    // Looks the item up afresh at each call. Result lines and menu entries may not exist at once,
    // so the tests poll this with QTRY_VERIFY before they use the pointer.
    [[nodiscard]] QQuickItem *item(const QString &name) const { return findItemInWindow(m_window, name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fx.start());
        m_window = m_fx.showWindow();
        QVERIFY(m_window);
        // Parsed straight into the tables, with no load from a calendars folder. The two dentist
        // events differ in case and lie on different days.
        parseOneIcsFile(vcalendar(vevent("a", "20260307", "Dentist") + vevent("b", "20251120", "dentist again")),
                        QStringLiteral("Work.ics"), m_fx.tables);
        parseOneIcsFile(vcalendar(vevent("c", "20260307", "Straße fegen")), QStringLiteral("Home.ics"), m_fx.tables);
        m_fx.app->screens()->switch_to_screen(QStringLiteral("search"));
        QTRY_VERIFY(item(QStringLiteral("searchfor")));
    }

    void returnSearchesAndTapOpensTheDay()
    {
        QQuickItem *field = item(QStringLiteral("searchfor"));
        field->forceActiveFocus();
        for (const char key : QByteArrayLiteral("DENTIST"))
            QTest::keyClick(m_window, key);
        QTest::keyClick(m_window, Qt::Key_Return);
        SearchGUI *search = m_fx.app->searchgui();
        // The capital term finds "Dentist" on 7 March 2026 and "dentist again" on 20 November
        // 2025, so case is ignored and two days match.
        QCOMPARE(search->resultslabel(), QStringLiteral("Matching Days: 2"));
        QTRY_VERIFY(item(QStringLiteral("searchresult_1")));
        QQuickItem *older = item(QStringLiteral("searchresult_1"));
        QCOMPARE(older->property("text").toString(), QStringLiteral("2025-Nov-20 (Work.ics)"));

        const QPointF centre = older->mapToScene(QPointF(older->width() / 2, older->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        QTRY_COMPARE(m_fx.app->screens()->currentScreen(), QStringLiteral("month"));
        const auto &viewdate = m_fx.app->monthgui()->viewdate();
        QCOMPARE(QDate(viewdate.year(), viewdate.month(), viewdate.day()), QDate(2025, 11, 20));
    }

    void fieldMenuSetsTheField()
    {
        // The tap in the test before this one left the month screen showing.
        m_fx.app->screens()->switch_to_screen(QStringLiteral("search"));
        QTRY_VERIFY(item(QStringLiteral("searchin")));
        QQuickItem *searchin = item(QStringLiteral("searchin"));
        const QPointF centre = searchin->mapToScene(QPointF(searchin->width() / 2, searchin->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY(item(QStringLiteral("searchinitem_Title")));
        QQuickItem *title = item(QStringLiteral("searchinitem_Title"));
        const QPointF at = title->mapToScene(QPointF(title->width() / 2, title->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, at.toPoint());
        QTRY_COMPARE(m_fx.app->searchgui()->searchin(), QStringLiteral("Title"));
    }

    // Last: the load replaces the events the tests above search.
    void loadAndEditPrepareTheIndex()
    {
        SearchGUI *search = m_fx.app->searchgui();
        // Gathers the timers under the search object anew at each poll, so one created later
        // counts too.
        const auto timersIdle = [search] {
            const QList<QTimer *> timers = search->findChildren<QTimer *>();
            return std::none_of(timers.begin(), timers.end(), [](const QTimer *timer) { return timer->isActive(); });
        };
        QTemporaryDir cals;
        QByteArray events;
        // The day is 10 + i % 18, so it runs from 10 to 27 and stays two digits wide: e1 falls on
        // 11 March and e18 on 10 March.
        for (int i = 1; i <= 400; ++i)
            events += vevent("e" + QByteArray::number(i), "202603" + QByteArray::number(10 + i % 18),
                             "Meeting " + QByteArray::number(i));
        QVERIFY(writeFile(QDir(cals.path()).filePath(QStringLiteral("Work.ics")), vcalendar(events)));
        m_fx.app->settings()->setValue(QStringLiteral("calendarsfolder"), cals.path());
        // The spy must exist before the load starts, and its wait() counts only signals that
        // arrive while it waits.
        QSignalSpy loaded(m_fx.app->storage(), &CalendarsStorage::loadFinished);
        m_fx.app->storage()->run_with_calendars_folder(FolderOp::Load);
        QVERIFY(loaded.wait(30000));
        QTRY_VERIFY(search->index_current());
        QCOMPARE(search->search_index().eventCount(), qsizetype(400));
        // A timer still running from the load could refresh the index later and blur what the edit
        // below causes.
        QTRY_VERIFY(timersIdle());

        // An edit in the Edit Event dialog.
        const Edate day(3, 11, 2026);
        EventData *record = m_fx.tables.events.find(day)->find(QStringLiteral("Work.ics"), QStringLiteral("e1"));
        QVERIFY(record);
        EditEventDialog *dialog = EditEventDialog::open(m_fx.app->monthgui(), day, *record);
        QVERIFY(dialog);
        dialog->setSummary(QStringLiteral("Zebra crossing"));
        dialog->on_event_update();
        // Checked at once, before the event loop runs again, because a rebuild may follow soon
        // after.
        QVERIFY(!search->index_current());
        QTRY_VERIFY(search->index_current());
        QTRY_VERIFY(timersIdle());
        QCOMPARE(search->find_indexed_matches(QStringLiteral("zebra"), QStringLiteral("Title")).size(), size_t(1));
    }
};

QTEST_MAIN(TestSearchScreen)
#include "tst_searchscreen.moc"
