// The month screen in the real window (offscreen): cells, event labels, taps, swipes, the
// double tap, the menu's month moves and marks, and the Go To date picker.
#include "app/compose.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "month_screen/monthgui.h"
#include "support/appfixture.h"
#include "support/quicksupport.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QFile>
#include <QGuiApplication>
#include <QStyleHints>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

// One VEVENT of a fixture calendar.
QByteArray vevent(const QByteArray &uid, const QByteArray &day, const QByteArray &created, const QByteArray &summary,
                  const QByteArray &category = {})
{
    QByteArray text = "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20250101T000000Z\r\n";
    if (!created.isEmpty())
        text += "CREATED:" + created + "T090000Z\r\n";
    text += "DTSTART;VALUE=DATE:" + day + "\r\nSUMMARY:" + summary + "\r\n";
    if (!category.isEmpty())
        text += "CATEGORIES:" + category + "\r\n";
    return text + "END:VEVENT\r\n";
}

QByteArray vcalendar(const QByteArray &events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + events + "END:VCALENDAR\r\n";
}

void loadCalendar(CalendarTables &tables, const QString &name, const QByteArray &events)
{
    parseOneIcsFile(vcalendar(events), name, tables);
}

} // namespace

class TestMonthScreen : public QObject
{
    Q_OBJECT

    AppFixture m_fx;
    Composition *m_app = nullptr;
    QQuickWindow *m_window = nullptr;
    QPointingDevice *m_touch = nullptr;
    double m_clock = 1000.0;
    // What the taps opened, as "add Feb 11, 2026", "edit Mar 5, 2026 Piano" and so on.
    QStringList m_opened;
    // Since the last touch was pressed. Touches carry real time stamps, and the screen pairs a
    // press with the one before it within the double-click interval.
    QElapsedTimer m_sinceTouch;

    [[nodiscard]] MonthGUI *gui() const { return m_app->monthgui(); }
    [[nodiscard]] QQuickItem *item(const QString &name) const { return findItemInWindow(m_window, name, false); }
    [[nodiscard]] QPoint centreOf(const QString &name) const
    {
        QQuickItem *it = item(name);
        return it ? it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint() : QPoint();
    }
    [[nodiscard]] int cellOfDay(int day) const { return gui()->viewdate().day_to_index(day); }
    [[nodiscard]] QString topMessage() const
    {
        const PopupStack *stack = m_app->popupStack();
        return stack->count() > 0 && stack->top()->body ? stack->top()->body->message() : QString();
    }
    void closeAllPopups()
    {
        while (m_app->popupStack()->count() > 0)
            m_app->popups()->dismiss_popup(m_app->popupStack()->top()->body);
    }
    // The name screen readers are given for an item (its Accessible.name).
    [[nodiscard]] static QString accessibleName(const QQuickItem *it)
    {
        if (!it)
            return {};
        for (const QObject *child : it->children())
            if (child->inherits("QQuickAccessibleAttached"))
                return child->property("name").toString();
        return {};
    }
    // The labels of a day that show whole in its events area (what its clipping view lets
    // through), from the top.
    [[nodiscard]] int wholeLabels(int cell)
    {
        QQuickItem *list = item(QStringLiteral("dayevents%1").arg(cell));
        QQuickItem *view = item(QStringLiteral("dayview%1").arg(cell));
        if (!list || !view)
            return -1;
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        waitForFrame(m_window);
        int whole = 0;
        for (int row = 0;; ++row) {
            QQuickItem *label = item(QStringLiteral("eventlabel%1_%2").arg(cell).arg(row));
            if (!label || !label->isVisible())
                break;
            const QRectF inView = label->mapRectToItem(view, QRectF(0, 0, label->width(), label->height()));
            if (inView.bottom() > view->height() + 0.5)
                break;
            ++whole;
        }
        return whole;
    }
    // Shows a month and waits until the window has drawn it.
    void show(int year, int month, int day)
    {
        m_app->screens()->on_goto_date(QDate(year, month, day));
        settle();
    }
    // Lets posted work (menu marks, messages) run and the window draw what it changed.
    void settle()
    {
        QVERIFY(runPostedWork());
        QVERIFY(waitForFrame(m_window));
    }
    // Nothing that a tap posted is still waiting to fire, and what fired has run.
    void noTapWaits()
    {
        QVERIFY(!m_app->monthgui()->pendingTap());
        QCOMPARE(runningTimers(gui()), 0);
        QVERIFY(runPostedWork());
    }
    // A touch from `from` to `to` in a few steps.
    void drag(QPoint from, QPoint to, int steps = 4)
    {
        QTest::touchEvent(m_window, m_touch).press(0, from, m_window);
        m_sinceTouch.start();   // after the press got its time stamp
        for (int step = 1; step <= steps; ++step)
            QTest::touchEvent(m_window, m_touch).move(0, from + (to - from) * step / steps, m_window);
        QTest::touchEvent(m_window, m_touch).release(0, to, m_window);
    }
    // Delivered at once without running the event loop, so that no timer fires in between.
    void touchTap(QPoint at)
    {
        QTest::touchEvent(m_window, m_touch).press(0, at, m_window).commit(false);
        m_sinceTouch.start();   // after the press got its time stamp
        QTest::touchEvent(m_window, m_touch).release(0, at, m_window).commit(false);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fx.start("{\"colortheme\": \"Dark\"}",
                            AppTexts{"Help\n", "About %(VERSION)s %(PLATFORM)s\n%(TERMSOFUSE)s", "TERMS\nUse it.\n"}));
        m_app = m_fx.app.get();
        m_window = m_app->window();
        QVERIFY(m_window);
        m_window->resize(900, 720);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_touch = QTest::createTouchDevice();
        QVERIFY(gui());
        settle();
        closeAllPopups();
    }

    void init()
    {
        m_fx.tables.clear();
        m_app->monthgui()->copiedEvent().reset();
        gui()->taps().setClock(steadyClock());
        m_opened.clear();
        gui()->openers.addEvent = [this](const Edate &d) { m_opened << "add " + d.as_nice_string(); };
        gui()->openers.eventList = [this](const Edate &d) { m_opened << "list " + d.as_nice_string(); };
        gui()->openers.editEvent = [this](const Edate &d, EventData &e) {
            m_opened << "edit " + d.as_nice_string() + " " + e.summary;
        };
        gui()->openers.pasteEvent = [this](const Edate &d, const EventData &e) {
            m_opened << "paste " + d.as_nice_string() + " " + e.summary;
        };
        gui()->openers.addOrListDialogOpen = [] { return false; };
        if (!m_app->theme()->dark())
            m_app->screens()->on_theme(QStringLiteral("settingsscreen"), false);
        m_app->screens()->setDrawerOpen(false);
        m_app->screens()->move_month(MonthGUI::Move::Today, QStringLiteral("month"));
        settle();
        closeAllPopups();
        // This test's first touch must not pair with the last one of the test before.
        const int pairing = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        QTRY_VERIFY_WITH_TIMEOUT(!m_sinceTouch.isValid() || m_sinceTouch.hasExpired(pairing), 30000);
    }

    void cleanup()
    {
        // A tap still waiting fires before the next test begins.
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->monthgui()->pendingTap(), 30000);
        QVERIFY(runPostedWork());
        closeAllPopups();
    }

    void startShowsTodayBoldWithoutEvents()
    {
        const QDate today = kFixtureNow.date();
        auto *label = item(QStringLiteral("screenlabel"));
        QVERIFY(label);
        QCOMPARE(label->property("markup").toString(),
                 QStringLiteral("[i]%1 %2[/i]").arg(QLocale(QLocale::English).standaloneMonthName(today.month()))
                     .arg(today.year()));
        for (int cell = 0; cell < NUM_GUI_CELLS; ++cell) {
            auto *number = item(QStringLiteral("daynumlabel%1").arg(cell));
            QVERIFY(number);
            const int day = gui()->viewdate().index_to_day(cell);
            QCOMPARE(number->property("text").toString(), day ? QString::number(day) : QString());
            QCOMPARE(number->property("font").value<QFont>().bold(), day == today.day());
            QCOMPARE(gui()->days()->events(cell)->rowCount(), 0);
        }
        // Today is the selected day too: bold, on its own mark, in the colour that reads there.
        auto *todayLabel = item(QStringLiteral("daynumlabel%1").arg(cellOfDay(today.day())));
        QCOMPARE(todayLabel->property("color").value<QColor>(), m_app->theme()->palette()->onAccent());
        QVERIFY(item(QStringLiteral("todaymark%1").arg(cellOfDay(today.day())))->isVisible());
    }

    // Today keeps a mark of its own, a circle in the accent colour behind its number, whichever
    // day is selected and after its month was left and shown again; its cell's accessible name
    // says "today", and no other cell's does.
    void todayKeepsItsOwnMark()
    {
        const QDate today = gui()->today();
        const int todayCell = cellOfDay(today.day());
        const int otherDay = today.day() == 1 ? 2 : 1;
        const auto shownMarks = [this] {
            QList<int> cells;
            for (int cell = 0; cell < NUM_GUI_CELLS; ++cell) {
                QQuickItem *mark = item(QStringLiteral("todaymark%1").arg(cell));
                if (mark && mark->isVisible())
                    cells << cell;
            }
            return cells;
        };
        const auto namesWithToday = [this] {
            QList<int> cells;
            for (int cell = 0; cell < NUM_GUI_CELLS; ++cell)
                if (accessibleName(item(QStringLiteral("daycell%1").arg(cell))).contains(QLatin1String("today")))
                    cells << cell;
            return cells;
        };
        gui()->set_and_shade_day(otherDay);
        settle();
        QCOMPARE(gui()->prior_shaded_daynumlabel(), cellOfDay(otherDay));
        QCOMPARE(shownMarks(), QList<int>{todayCell});
        QCOMPARE(namesWithToday(), QList<int>{todayCell});
        QCOMPARE(accessibleName(item(QStringLiteral("daycell%1").arg(todayCell))),
                 QStringLiteral("Day %1, today").arg(today.day()));
        QQuickItem *number = item(QStringLiteral("daynumlabel%1").arg(todayCell));
        QVERIFY(!number->property("font").value<QFont>().bold());   // selected is the other day
        QCOMPARE(item(QStringLiteral("todaymark%1").arg(todayCell))->property("color").value<QColor>(),
                 m_app->theme()->palette()->accent());

        // Another month shows no mark; back in today's month, the mark is there again.
        m_app->screens()->move_month(MonthGUI::Move::NextMonth, QStringLiteral("month"));
        settle();
        QCOMPARE(shownMarks(), QList<int>());
        QCOMPARE(namesWithToday(), QList<int>());
        m_app->screens()->move_month(MonthGUI::Move::PriorMonth, QStringLiteral("month"));
        settle();
        QCOMPARE(shownMarks(), QList<int>{todayCell});
        QCOMPARE(namesWithToday(), QList<int>{todayCell});
    }

    void eventsOfADaySortedAndShownLiterally()
    {
        // Two calendars whose files sort a before b, and upper case before lower case.
        loadCalendar(m_fx.tables, QStringLiteral("b.ics"), vevent("b1", "20260115", "20200101", "B early"));
        loadCalendar(m_fx.tables, QStringLiteral("a.ics"),
                     vevent("a-late", "20260115", "20251203", "A late", "red")
                         + vevent("a-early", "20260115", "20251201", "A early", "black")
                         + vevent("a-tie1", "20260115", "20251202", "Tie one", "white")
                         + vevent("a-tie2", "20260115", "20251202", "Tie two")
                         + vevent("lines", "20260120", "20251201", "Lunch\\nmeeting")
                         + vevent("bold", "20260121", "20251201", "[b]Party[/b]")
                         + vevent("html", "20260122", "20251201", "<i>x</i> & y"));
        loadCalendar(m_fx.tables, QStringLiteral("home.ics"), vevent("h", "20260116", "20200101", "Home"));
        loadCalendar(m_fx.tables, QStringLiteral("Work.ics"), vevent("w", "20260116", "20251231", "Work"));
        show(2026, 1, 10);

        auto uidsOf = [this](int day) {
            QStringList uids;
            for (const auto &row : gui()->days()->events(cellOfDay(day))->rows())
                uids << row.uid;
            return uids;
        };
        QCOMPARE(uidsOf(15), (QStringList{"a-early", "a-tie1", "a-tie2", "a-late", "b1"}));
        QCOMPARE(uidsOf(16), (QStringList{"w", "h"}));

        // Labels in the window, in that order, each with its bar across the events area. Only
        // the rows in view exist, so each is brought into view first.
        const int cell15 = cellOfDay(15);
        auto *events = item(QStringLiteral("dayevents%1").arg(cell15));
        QVERIFY(events);
        const QStringList texts = {"A early", "Tie one", "Tie two", "A late", "B early"};
        const QList<QColor> bars = {QColor(0x12, 0x12, 0x12), QColor(0xfa, 0xfa, 0xfa), Colorize::defaultAccent,
                                    QColor(255, 0, 0), Colorize::defaultAccent};
        double barWidth = -1;
        double lastY = -1;
        for (int row = 0; row < texts.size(); ++row) {
            QMetaObject::invokeMethod(events, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0));
            QTRY_VERIFY(item(QStringLiteral("eventlabel%1_%2").arg(cell15).arg(row)));
            auto *label = item(QStringLiteral("eventlabel%1_%2").arg(cell15).arg(row));
            QCOMPARE(label->property("markup").toString(), texts[row]);
            QVERIFY(label->y() > lastY);
            lastY = label->y();
            auto *bar = label->findChild<QQuickItem *>(QStringLiteral("eventbar"));
            QVERIFY(bar);
            // Black on the Dark theme would not show: it is outlined, the rest are plain.
            QCOMPARE(bar->height(), row == 0 ? 4.0 : 2.0);
            QCOMPARE(bar->property("color").value<QColor>().rgb(), bars[row].rgb());
            if (barWidth < 0)
                barWidth = bar->width();
            QCOMPARE(bar->width(), barWidth);
            QVERIFY(bar->width() >= label->width());
        }
        QVERIFY(barWidth >= events->width() - 8);

        auto *lines = item(QStringLiteral("eventlabel%1_0").arg(cellOfDay(20)));
        QCOMPARE(lines->property("markup").toString(), QStringLiteral("Lunchmeeting"));
        auto *bold = item(QStringLiteral("eventlabel%1_0").arg(cellOfDay(21)));
        QVERIFY(bold->property("text").toString().contains(QStringLiteral("<b>Party</b>")));
        auto *html = item(QStringLiteral("eventlabel%1_0").arg(cellOfDay(22)));
        // Without bracket markup a title is plain text: HTML in it shows as typed.
        QCOMPARE(html->property("text").toString(), QStringLiteral("<i>x</i> & y"));
        QCOMPARE(html->property("textFormat").toInt(), int(Qt::PlainText));
    }

    // A move hands the labels already made to the new month's events: texts, formats and bars
    // must all follow.
    void labelsFollowTheMonth()
    {
        loadCalendar(m_fx.tables, QStringLiteral("a.ics"), vevent("jan", "20260115", "20251201", "[b]January[/b] event", "red")
                                                  + vevent("feb", "20260219", "20251201", "<February> event", "green")
                                                  + vevent("feb2", "20260219", "20251202", "Second"));
        show(2026, 1, 15);
        const int cell = cellOfDay(15);
        QCOMPARE(cell, 18);
        QTRY_VERIFY(item(QStringLiteral("eventlabel18_0")));
        auto *label = item(QStringLiteral("eventlabel18_0"));
        QVERIFY(label->property("text").toString().contains(QStringLiteral("<b>January</b>")));
        m_app->screens()->move_month(MonthGUI::Move::NextMonth, QStringLiteral("month"));
        settle();
        QCOMPARE(gui()->viewdate().index_to_day(18), 19);
        QTRY_VERIFY(item(QStringLiteral("eventlabel18_1")));
        label = item(QStringLiteral("eventlabel18_0"));
        QCOMPARE(label->property("text").toString(), QStringLiteral("<February> event"));
        QCOMPARE(label->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(label->findChild<QQuickItem *>(QStringLiteral("eventbar"))->property("color").value<QColor>(),
                 QColor(0, 128, 0));
        QCOMPARE(item(QStringLiteral("eventlabel18_1"))->property("text").toString(), QStringLiteral("Second"));
        // And back: the second label goes, the first is January's again.
        m_app->screens()->move_month(MonthGUI::Move::PriorMonth, QStringLiteral("month"));
        settle();
        QTRY_VERIFY(!item(QStringLiteral("eventlabel18_1")));
        QVERIFY(item(QStringLiteral("eventlabel18_0"))->property("text").toString().contains(QStringLiteral("<b>January</b>")));
        QCOMPARE(gui()->days()->events(18)->rowCount(), 1);
    }

    // The cells follow the view date, whoever sets it: another month brings its days and
    // events, another day of the month moves the mark and shows what the tables hold now.
    void cellsFollowTheViewDate()
    {
        show(2026, 1, 15);
        QSignalSpy changed(gui(), &MonthGUI::viewDateChanged);
        QVERIFY(gui()->setViewDate(QDate(2026, 3, 5)));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(gui()->monthLabel(), QStringLiteral("[i]March 2026[/i]"));
        QCOMPARE(gui()->focusIndex(), cellOfDay(5));
        QCOMPARE(gui()->days()->events(cellOfDay(20))->rowCount(), 0);

        loadCalendar(m_fx.tables, QStringLiteral("a.ics"), vevent("mar", "20260320", "20251201", "Spring"));
        QVERIFY(gui()->setViewDate(QDate(2026, 3, 20)));
        QCOMPARE(gui()->focusIndex(), cellOfDay(20));
        QCOMPARE(gui()->days()->events(cellOfDay(20))->rowCount(), 1);

        QVERIFY(gui()->setViewDate(QDate(2026, 3, 20)));   // the same date: nothing to follow
        QCOMPARE(changed.count(), 2);
        for (const QDate &refused : {QDate(), QDate(10000, 1, 1), QDate(0, 12, 31)})
            QVERIFY(!gui()->setViewDate(refused));
        QCOMPARE(gui()->viewDate(), QDate(2026, 3, 20));
        QCOMPARE(changed.count(), 2);

        // Go To Date with a date the view cannot show says so and stays.
        const QList<std::pair<QDate, QString>> jumps{{QDate(), QStringLiteral("(none)")},
                                                     {QDate(10000, 1, 1), QStringLiteral("01/01/10000")}};
        for (const auto &[date, text] : jumps) {
            m_app->screens()->on_goto_date(date);
            QTRY_COMPARE(topMessage(), m_app->popups()->headerize_text_markup(QStringLiteral("No such date: ") + text));
            closeAllPopups();
        }
        QCOMPARE(gui()->viewDate(), QDate(2026, 3, 20));
    }

    void busyDayScrollsInsideItsCell()
    {
        QByteArray many;
        for (int i = 0; i < 12; ++i)
            many += vevent("busy" + QByteArray::number(i), "20260109", "20251201",
                           "Meeting number " + QByteArray::number(i) + " with a rather long title");
        loadCalendar(m_fx.tables, QStringLiteral("a.ics"), many);
        show(2026, 1, 1);
        auto *events = qobject_cast<QQuickItem *>(item(QStringLiteral("dayevents%1").arg(cellOfDay(9))));
        QTRY_VERIFY(events->property("contentHeight").toDouble() > events->height());
        // Long titles are shortened in their labels: the day never scrolls sideways.
        QCOMPARE(events->property("contentWidth").toDouble(), events->width());
        QVERIFY(events->property("interactive").toBool());
        QCOMPARE(events->property("boundsBehavior").toInt(), 0);   // StopAtBounds: no bounce
        // A day whose events fit does not scroll.
        QVERIFY(!item(QStringLiteral("dayevents%1").arg(cellOfDay(10)))->property("interactive").toBool());
    }

    // A day whose labels do not all show whole says how many are hidden beside its number
    // ("+2"); a tap on that opens the day's Event List, and the labels still scroll inside it.
    // No label is cut off without the count.
    void hiddenLabelsCounted_data()
    {
        QTest::addColumn<int>("hidden");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("twenty") << 20;
    }

    void hiddenLabelsCounted()
    {
        QFETCH(int, hidden);
        // How many labels a day of this window shows whole, from a day with more than enough.
        QByteArray crowd;
        for (int i = 0; i < 40; ++i)
            crowd += vevent("crowd" + QByteArray::number(i), "20260108", "20251201", "Crowd " + QByteArray::number(i));
        loadCalendar(m_fx.tables, QStringLiteral("crowd.ics"), crowd);
        show(2026, 1, 1);
        const int whole = wholeLabels(cellOfDay(8));
        QVERIFY(whole >= 1);
        QTRY_COMPARE(item(QStringLiteral("hiddencount%1").arg(cellOfDay(8)))->property("text").toString(),
                     QStringLiteral("+%1").arg(40 - whole));

        QByteArray events;
        for (int i = 0; i < whole + hidden; ++i)
            events += vevent("e" + QByteArray::number(i), "20260109", "20251201", "Event " + QByteArray::number(i));
        loadCalendar(m_fx.tables, QStringLiteral("a.ics"), events);
        m_app->velmora().refill_month_widgets();
        settle();
        const int cell = cellOfDay(9);
        QCOMPARE(wholeLabels(cell), whole);
        QQuickItem *count = item(QStringLiteral("hiddencount%1").arg(cell));
        QVERIFY(count);
        QCOMPARE(count->isVisible(), hidden > 0);
        QQuickItem *events9 = item(QStringLiteral("dayevents%1").arg(cell));
        QCOMPARE(events9->property("interactive").toBool(), hidden > 0);
        if (hidden == 0)
            return;
        QCOMPARE(count->property("text").toString(), QStringLiteral("+%1").arg(hidden));
        QCOMPARE(accessibleName(count), QStringLiteral("+%1").arg(hidden));
        // Beside the number, not over it.
        QQuickItem *number = item(QStringLiteral("daynumlabel%1").arg(cell));
        const QRectF numberText = number->mapRectToScene(QRectF(number->property("leftPadding").toDouble(), 0,
                                                                 number->property("contentWidth").toDouble(), number->height()))
                                      .translated(number->property("horizontalAlignment").toInt() == Qt::AlignHCenter
                                                      ? (number->width() - number->property("contentWidth").toDouble()) / 2
                                                      : 0,
                                                  0);
        QVERIFY(!numberText.intersects(count->mapRectToScene(QRectF(0, 0, count->width(), count->height()))));
        // Under the last whole label a hidden one may lie, clipped away: a press there is the
        // day's, and opens no event that cannot be seen.
        QQuickItem *view = item(QStringLiteral("dayview%1").arg(cell));
        const double room = view->property("room").toDouble();
        QVERIFY(room > view->height() + 4);
        const QPoint underTheLine = view->mapToScene(QPointF(view->width() / 2, (view->height() + room) / 2)).toPoint();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, underTheLine);
        QTRY_COMPARE(m_opened, QStringList{QStringLiteral("list Jan 9, 2026")});
        m_opened.clear();

        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(QStringLiteral("hiddencount%1").arg(cell)));
        QTRY_COMPARE(m_opened, QStringList{QStringLiteral("list Jan 9, 2026")});
        QCOMPARE(gui()->prior_shaded_daynumlabel(), cell);
    }

    // At 400 pixels wide the labels take a smaller type and show at least six characters of a
    // title before the ellipsis, and the count of hidden labels fits beside the day number; at
    // 1280 the labels keep the font size.
    void narrowWindowLabels_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("400 wide") << 400;
        QTest::newRow("1280 wide") << 1280;
    }

    void narrowWindowLabels()
    {
        QFETCH(int, width);
        const QStringList titles = {"Quarterly planning", "Team standup", "Budget review", "Parents' evening",
                                    "Wednesday workshop", "Dentist", "Flight to Oslo"};
        QByteArray events;
        for (int i = 0; i < titles.size(); ++i)
            events += vevent("t" + QByteArray::number(i), "20260114", "20251201", titles[i].toUtf8());
        loadCalendar(m_fx.tables, QStringLiteral("a.ics"), events);
        m_window->resize(width, 800);
        show(2026, 1, 14);
        const int cell = cellOfDay(14);
        QQuickItem *list = item(QStringLiteral("dayevents%1").arg(cell));
        for (int row = 0; row < titles.size(); ++row) {
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0));
            QQuickItem *label = nullptr;
            QTRY_VERIFY((label = item(QStringLiteral("eventlabel%1_%2").arg(cell).arg(row))) != nullptr);
            const QFont font = label->property("font").value<QFont>();
            if (width < 600)
                QVERIFY2(font.pixelSize() < m_app->theme()->dynamicFontSize(), qPrintable(QString::number(font.pixelSize())));
            else
                QCOMPARE(font.pixelSize(), int(m_app->theme()->dynamicFontSize()));
            const double room = label->width() - label->property("leftPadding").toDouble() - label->property("rightPadding").toDouble();
            const QString title = label->property("text").toString();
            const double needed = QFontMetricsF(font).horizontalAdvance(title.left(6) + QChar(0x2026));
            QVERIFY2(needed <= room + 0.5, qPrintable(QStringLiteral("%1: %2 for %3 at %4 px").arg(title).arg(needed).arg(room).arg(font.pixelSize())));
            QVERIFY(label->mapRectToScene(QRectF(0, 0, label->width(), 1)).right()
                    <= item(QStringLiteral("daycell%1").arg(cell))->mapRectToScene(QRectF(0, 0, item(QStringLiteral("daycell%1").arg(cell))->width(), 1)).right());
        }
        QQuickItem *count = item(QStringLiteral("hiddencount%1").arg(cell));
        QQuickItem *number = item(QStringLiteral("daynumlabel%1").arg(cell));
        if (count->isVisible()) {
            const double numberRight = number->mapToScene(QPointF(0, 0)).x() +
                (number->property("horizontalAlignment").toInt() == Qt::AlignHCenter
                     ? (number->width() + number->property("contentWidth").toDouble()) / 2
                     : number->property("leftPadding").toDouble() + number->property("contentWidth").toDouble());
            QVERIFY(count->mapToScene(QPointF(0, 0)).x() >= numberRight + 2);
        }
        m_window->resize(900, 720);
        settle();
    }

    void tapOnADayOpensAddOrListAndMarksIt()
    {
        loadCalendar(m_fx.tables, QStringLiteral("a.ics"), vevent("e", "20260212", "20251201", "Dentist"));
        show(2026, 2, 3);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(QStringLiteral("daynumlabel%1").arg(cellOfDay(11))));
        QVERIFY(m_app->monthgui()->pendingTap());
        QCOMPARE(m_opened, QStringList());   // waits 0.2 s for a possible double tap
        QTRY_COMPARE(m_opened, QStringList{"add Feb 11, 2026"});
        QVERIFY(!m_app->monthgui()->pendingTap());
        QCOMPARE(gui()->viewdate().day(), 11);
        QVERIFY(item(QStringLiteral("daynumlabel%1").arg(cellOfDay(11)))->property("font").value<QFont>().bold());
        QVERIFY(!item(QStringLiteral("daynumlabel%1").arg(cellOfDay(3)))->property("font").value<QFont>().bold());

        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(QStringLiteral("daynumlabel%1").arg(cellOfDay(12))));
        QTRY_COMPARE(m_opened.size(), 2);
        QCOMPARE(m_opened.last(), QStringLiteral("list Feb 12, 2026"));
        QCOMPARE(gui()->viewdate().day(), 12);

        // February 2026 ends in row 4: the cells of rows 5 and 6 are blank and ignore taps.
        for (int cell : {28, 35, 41}) {
            QCOMPARE(item(QStringLiteral("daynumlabel%1").arg(cell))->property("text").toString(), QString());
            QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(QStringLiteral("daycell%1").arg(cell)));
            QTRY_VERIFY(!m_app->monthgui()->pendingTap());
        }
        noTapWaits();
        QCOMPARE(m_opened.size(), 2);
        QCOMPARE(gui()->viewdate().day(), 12);
    }

    void secondTapWhileOneWaitsIsDropped()
    {
        show(2026, 3, 1);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(QStringLiteral("daynumlabel%1").arg(cellOfDay(4))));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(QStringLiteral("daynumlabel%1").arg(cellOfDay(18))));
        QTRY_COMPARE(m_opened.size(), 1);
        noTapWaits();
        QCOMPARE(m_opened, QStringList{"add Mar 4, 2026"});
        QCOMPARE(gui()->viewdate().day(), 4);
    }

    // Held times through the real cell with the test's clock; the strip of the cell between
    // its number and its events acts as the number.
    void pressTimesOnTheCellStrip_data()
    {
        QTest::addColumn<double>("held");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0.29 s: single tap") << 0.29 << "add Mar 17, 2026";
        QTest::newRow("0.3 s: long press") << 0.3 << "nothing to paste";
    }
    void pressTimesOnTheCellStrip()
    {
        QFETCH(double, held);
        QFETCH(QString, expected);
        show(2026, 3, 1);
        gui()->taps().setClock([this] { return m_clock; });
        auto *number = item(QStringLiteral("daynumlabel%1").arg(cellOfDay(17)));
        // Just below the number: the 6-dp gap between it and the events area.
        const QPoint strip = number->mapToScene(QPointF(number->width() / 2, number->height() + 3)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, strip);
        m_clock += held;
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, strip);
        if (held < 0.3) {
            QTRY_COMPARE(m_opened, QStringList{expected});
        } else {
            QTRY_COMPARE(topMessage(), m_app->popups()->headerize_text_markup(MonthGUI::noEventToPasteMessage));
            QCOMPARE(m_opened, QStringList());
        }
        QCOMPARE(gui()->viewdate().day(), held < 0.3 ? 17 : 1);
    }

    void longPressPastesTheCopyAgainAndAgain()
    {
        show(2026, 3, 1);
        gui()->taps().setClock([this] { return m_clock; });
        m_app->monthgui()->copiedEvent() = EventData{QString(), QStringLiteral("a.ics"), QStringLiteral("Copied"), QStringLiteral("note"),
                                        QStringLiteral("red"), std::nullopt, nullptr};
        for (int day : {9, 10}) {
            const QPoint at = centreOf(QStringLiteral("daynumlabel%1").arg(cellOfDay(day)));
            QTest::mousePress(m_window, Qt::LeftButton, {}, at);
            m_clock += 0.5;
            QTest::mouseRelease(m_window, Qt::LeftButton, {}, at);
            QVERIFY(!m_opened.isEmpty());
            QCOMPARE(m_opened.last(), QStringLiteral("paste Mar %1, 2026 Copied").arg(day));
            QCOMPARE(gui()->viewdate().day(), day);
        }
        m_app->screens()->move_month(MonthGUI::Move::NextMonth, QStringLiteral("month"));
        QVERIFY(m_app->monthgui()->copiedEvent());
        QCOMPARE(m_app->monthgui()->copiedEvent()->summary, QStringLiteral("Copied"));
    }

    void longPressWhileAddOrListIsOpenIsSkipped()
    {
        show(2026, 3, 1);
        gui()->taps().setClock([this] { return m_clock; });
        bool dialogOpen = true;
        const auto saved = gui()->openers.addOrListDialogOpen;
        gui()->openers.addOrListDialogOpen = [&dialogOpen] { return dialogOpen; };
        const QPoint at = centreOf(QStringLiteral("daynumlabel%1").arg(cellOfDay(9)));
        QTest::mousePress(m_window, Qt::LeftButton, {}, at);
        m_clock += 0.5;
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, at);
        noTapWaits();
        gui()->openers.addOrListDialogOpen = saved;
        QCOMPARE(m_app->popupStack()->count(), 0);
        QCOMPARE(m_opened, QStringList());
        QCOMPARE(gui()->viewdate().day(), 1);
    }

    void tapOnAnEventOpensItsEditor()
    {
        loadCalendar(m_fx.tables, QStringLiteral("a.ics"), vevent("e1", "20260305", "20251201", "Yoga") +
                                                  vevent("e2", "20260305", "20251202", "Piano"));
        show(2026, 3, 1);
        const int cell = cellOfDay(5);
        QTRY_VERIFY(item(QStringLiteral("eventlabel%1_1").arg(cell)));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(QStringLiteral("eventlabel%1_1").arg(cell)));
        QTRY_COMPARE(m_opened, QStringList{"edit Mar 5, 2026 Piano"});
        QCOMPARE(gui()->viewdate().day(), 5);
        QVERIFY(!m_app->monthgui()->pendingTap());
    }

    // Swipes in the window: the month label takes the short threshold, everything else the long
    // one, and a swipe moves the month. The classifier's edge cases are in tst_gestures.
    void swipes_data()
    {
        QTest::addColumn<bool>("onLabel");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");   // screen direction: negative is up
        QTest::addColumn<QDate>("expected");
        const QDate view(2026, 1, 14);
        QTest::newRow("41 dp left on the label: next month") << true << -41 << 0 << QDate(2026, 2, 14);
        QTest::newRow("41 dp left on a cell: nothing") << false << -41 << 0 << view;
        QTest::newRow("201 dp right on a cell: prior month") << false << 201 << 0 << QDate(2025, 12, 14);
        QTest::newRow("up on a cell: next year") << false << 10 << -260 << QDate(2027, 1, 14);
        QTest::newRow("down on the label: prior year") << true << 0 << 45 << QDate(2025, 1, 14);
    }
    void swipes()
    {
        QFETCH(bool, onLabel);
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(QDate, expected);
        show(2026, 1, 14);
        QPoint start;
        if (onLabel) {
            start = centreOf(QStringLiteral("screenlabel"));
        } else {
            // A cell in the middle of the grid, with room all around.
            start = centreOf(QStringLiteral("daycell%1").arg(cellOfDay(14))) + QPoint(0, dy > 0 ? -150 : 100);
        }
        drag(start, start + QPoint(dx, dy));
        settle();
        QCOMPARE(gui()->viewdate().date(), expected);
        const bool swiped = expected != QDate(2026, 1, 14);
        if (swiped) {
            // Consumed: the cell where it began does not take it as a tap.
            noTapWaits();
            QCOMPARE(m_opened, QStringList());
            QCOMPARE(m_app->screens()->menuPriorSelect(), QStringLiteral("month"));
        }
        QVERIFY(!m_app->screens()->drawerOpen());
    }

    // The event list of a busy day scrolls, and takes touches itself; a long swipe on it still
    // moves the month, and the day does not also take it as a tap.
    void swipeStartingOnAScrollingDay()
    {
        QByteArray many;
        for (int i = 0; i < 12; ++i)
            many += vevent("busy" + QByteArray::number(i), "20260114", "20251201", "Busy " + QByteArray::number(i));
        loadCalendar(m_fx.tables, QStringLiteral("a.ics"), many);
        show(2026, 1, 14);
        auto *events = item(QStringLiteral("dayevents%1").arg(cellOfDay(14)));
        QTRY_VERIFY(events->property("interactive").toBool());
        const QPoint start = centreOf(QStringLiteral("dayevents%1").arg(cellOfDay(14)));
        drag(start, start + QPoint(-250, 30));
        settle();
        QCOMPARE(gui()->viewdate().date(), QDate(2026, 2, 14));
        QVERIFY(!m_app->monthgui()->pendingTap());
        // A short drag there scrolls the day's list and changes no month. In small steps and
        // past the drag threshold, so that the list follows the finger itself: whether a flick
        // follows depends on the touches' real timing.
        show(2026, 1, 14);
        drag(start, start + QPoint(0, -72), 12);
        QTRY_VERIFY_WITH_TIMEOUT(!events->property("moving").toBool(), 30000);
        settle();
        QCOMPARE(gui()->viewdate().date(), QDate(2026, 1, 14));
        QVERIFY(events->property("contentY").toDouble() > -4);
        noTapWaits();
        QCOMPARE(m_opened, QStringList());
    }

    // Between and below an event's labels the events area belongs to the day.
    void pressBesideTheLabelsIsTheDays()
    {
        loadCalendar(m_fx.tables, QStringLiteral("a.ics"), vevent("one", "20260305", "20251201", "Yoga"));
        show(2026, 3, 1);
        auto *events = item(QStringLiteral("dayevents%1").arg(cellOfDay(5)));
        QVERIFY(events);
        const QPoint below = events->mapToScene(QPointF(events->width() / 2, events->height() - 4)).toPoint();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, below);
        QTRY_COMPARE(m_opened, QStringList{"list Mar 5, 2026"});
    }

    void touchFromOutsideTheScreenIsNoSwipe()
    {
        show(2026, 1, 14);
        auto *toolbar = item(QStringLiteral("apptitle"));
        QVERIFY(toolbar);
        const QPoint start = toolbar->mapToScene(QPointF(toolbar->width() / 2, toolbar->height() / 2)).toPoint();
        drag(start, start + QPoint(-300, 200));
        settle();
        QCOMPARE(gui()->viewdate().date(), QDate(2026, 1, 14));
    }

    void doubleTapShowsTodayAndOpensNothing_data()
    {
        QTest::addColumn<bool>("touch");
        QTest::newRow("touch screen") << true;
        QTest::newRow("mouse double click") << false;
    }
    void doubleTapShowsTodayAndOpensNothing()
    {
        QFETCH(bool, touch);
        show(2026, 5, 20);
        const QPoint at = centreOf(QStringLiteral("daynumlabel%1").arg(cellOfDay(12)));
        if (touch) {
            // No events are processed between the taps, so the first one cannot fire in
            // between however slow the machine; the second only needs a later time stamp.
            QElapsedTimer apart;
            apart.start();
            touchTap(at);
            QVERIFY(m_app->monthgui()->pendingTap());   // the first tap waits
            while (apart.elapsed() < 2) {
            }
            touchTap(at);
        } else {
            QTest::mouseDClick(m_window, Qt::LeftButton, {}, at);
        }
        QCOMPARE(gui()->viewdate().date(), kFixtureNow.date());
        noTapWaits();
        QCOMPARE(m_opened, QStringList());
        QCOMPARE(gui()->viewdate().date(), kFixtureNow.date());
        QCOMPARE(m_app->screens()->menuPriorSelect(), QStringLiteral("month"));
    }

    void menuMarksAfterEachKindOfAction()
    {
        auto markedItems = [this] {
            QStringList marked;
            for (const MenuItem &m : m_app->menu()->items()) {
                // An item in another theme's colours shows up in the list as such.
                if (m.textColor != m_app->theme()->manual_theme_color_fg() || m.bgColor != m_app->theme()->manual_theme_color_bg())
                    marked << QStringLiteral("wrong colours: ") + m.id;
                if (m.selectedColor == QLatin1String("gray"))
                    marked << m.id;
            }
            return marked;
        };
        // A screen switch.
        m_app->screens()->toggle_menu();
        m_app->screens()->on_menu_item(QStringLiteral("search"));
        QVERIFY(!m_app->screens()->drawerOpen());
        QCOMPARE(m_app->screens()->currentScreen(), QStringLiteral("search"));
        QTRY_COMPARE(markedItems(), QStringList{"search"});

        // A month move from the drawer: the drawer stays open, the month shows and is marked.
        m_app->screens()->toggle_menu();
        const QDate before = gui()->viewdate().date();
        m_app->screens()->on_menu_item(QStringLiteral("nextmo"));
        QVERIFY(m_app->screens()->drawerOpen());
        QCOMPARE(m_app->screens()->currentScreen(), QStringLiteral("month"));
        QCOMPARE(gui()->viewdate().date().month(), before.addMonths(1).month());
        QTRY_COMPARE(markedItems(), QStringList{"month"});

        // A neutral entry: the drawer closes, the mark stays.
        m_app->screens()->on_menu_item(QStringLiteral("theme"));
        QVERIFY(!m_app->screens()->drawerOpen());
        QVERIFY(!m_app->theme()->dark());
        QTRY_COMPARE(markedItems(), QStringList{"month"});
        // The current day's mark follows the theme's foreground.
        const int cell = cellOfDay(gui()->viewdate().day());
        QTRY_COMPARE(item(QStringLiteral("daynumlabel%1").arg(cell))->property("color").value<QColor>(), QColor(Qt::black));

        // A theme change made elsewhere (the Settings screen): no item carries the mark.
        m_app->screens()->on_theme(QStringLiteral("settingsscreen"), false);
        QTRY_COMPARE(markedItems(), QStringList{});
        QCOMPARE(item(QStringLiteral("daynumlabel%1").arg(cell))->property("color").value<QColor>(), QColor(Qt::white));
    }

    void movesPastYear9999AreRefusedWithAMessage()
    {
        show(9999, 12, 31);
        m_app->screens()->move_month(MonthGUI::Move::NextMonth, QStringLiteral("month"));
        QCOMPARE(gui()->viewdate().date(), QDate(9999, 12, 31));
        QTRY_VERIFY(topMessage().contains(QStringLiteral("9999")));
        QCOMPARE(item(QStringLiteral("screenlabel"))->property("markup").toString(), QStringLiteral("[i]December 9999[/i]"));
    }

    void gotoPickerMovesAcrossYears()
    {
        show(2026, 1, 5);
        m_app->screens()->setDrawerOpen(true);
        m_app->screens()->on_menu_item(QStringLiteral("goto"));
        auto *picker = m_window->findChild<QObject *>(QStringLiteral("gotopicker"));
        QTRY_VERIFY(picker->property("opened").toBool());
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(QStringLiteral("gotopickerprior")));
        QTRY_COMPARE(picker->property("shownMonth").toInt(), 12);
        QCOMPARE(picker->property("shownYear").toInt(), 2025);
        QCOMPARE(item(QStringLiteral("gotopickeryear"))->property("value").toInt(), 2025);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(QStringLiteral("gotopickernext")));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(QStringLiteral("gotopickernext")));
        QTRY_COMPARE(picker->property("shownMonth").toInt(), 2);
        QCOMPARE(item(QStringLiteral("gotopickeryear"))->property("value").toInt(), 2026);
        // A typed year shows that year; the month buttons then carry the box along.
        auto *yearbox = item(QStringLiteral("gotopickeryear"));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(QStringLiteral("gotopickeryear")));
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        for (const char digit : {'2', '0', '3', '0'})
            QTest::keyClick(m_window, digit);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(picker->property("shownYear").toInt(), 2030);
        // Each step shown before the next click, so that a loaded machine takes them one by one.
        for (int step = 1; step <= 11; ++step) {
            QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(QStringLiteral("gotopickernext")));
            QTRY_COMPARE(picker->property("shownMonth").toInt(), (2 + step - 1) % 12 + 1);
        }
        QTRY_COMPARE(picker->property("shownYear").toInt(), 2031);
        QCOMPARE(picker->property("shownMonth").toInt(), 1);
        QCOMPARE(yearbox->property("value").toInt(), 2031);
        // Moving the shown month picks nothing: OK still gives the first date.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(QStringLiteral("gotopickerok")));
        QTRY_VERIFY(!picker->property("visible").toBool());
        QCOMPARE(gui()->viewdate().date(), QDate(2026, 1, 5));
    }

    void gotoPickerConfirmAndCancel()
    {
        show(2026, 4, 9);
        m_app->screens()->setDrawerOpen(true);
        m_app->screens()->on_menu_item(QStringLiteral("search"));
        m_app->screens()->setDrawerOpen(true);
        m_app->screens()->on_menu_item(QStringLiteral("goto"));
        QVERIFY(!m_app->screens()->drawerOpen());
        auto *picker = m_window->findChild<QObject *>(QStringLiteral("gotopicker"));
        QVERIFY(picker);
        QTRY_VERIFY(picker->property("opened").toBool());
        QCOMPARE(picker->property("selectedYear").toInt(), 2026);
        QCOMPARE(picker->property("selectedMonth").toInt(), 4);
        QCOMPARE(picker->property("selectedDay").toInt(), 9);

        // Cancel: screen and mark stay.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(QStringLiteral("gotopickercancel")));
        QTRY_VERIFY(!picker->property("visible").toBool());
        QCOMPARE(m_app->screens()->currentScreen(), QStringLiteral("search"));
        QTRY_COMPARE(m_app->screens()->menuPriorSelect(), QStringLiteral("search"));
        QCOMPARE(gui()->viewdate().date(), QDate(2026, 4, 9));

        // Pick 29 February 2028 through the picker's own controls.
        m_app->screens()->setDrawerOpen(true);
        m_app->screens()->on_menu_item(QStringLiteral("goto"));
        QTRY_VERIFY(picker->property("opened").toBool());
        picker->setProperty("shownYear", 2028);
        picker->setProperty("shownMonth", 2);
        settle();
        auto *grid = m_window->findChild<QQuickItem *>(QStringLiteral("gotopickergrid"));
        QVERIFY(grid);
        QQuickItem *day29 = nullptr;
        std::function<void(QQuickItem *)> search = [&](QQuickItem *under) {
            for (QQuickItem *child : under->childItems()) {
                if (child->property("day").toInt() == 29 && child->property("month").toInt() == 1
                    && child->property("inShownMonth").toBool())
                    day29 = child;
                search(child);
            }
        };
        search(grid);
        QVERIFY(day29);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, day29->mapToScene(QPointF(day29->width() / 2, day29->height() / 2)).toPoint());
        QTRY_COMPARE(picker->property("selectedDay").toInt(), 29);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(QStringLiteral("gotopickerok")));
        QTRY_COMPARE(gui()->viewdate().date(), QDate(2028, 2, 29));
        QCOMPARE(m_app->screens()->currentScreen(), QStringLiteral("month"));
        QTRY_COMPARE(m_app->screens()->menuPriorSelect(), QStringLiteral("month"));
        QCOMPARE(item(QStringLiteral("screenlabel"))->property("markup").toString(), QStringLiteral("[i]February 2028[/i]"));
        QVERIFY(item(QStringLiteral("daynumlabel%1").arg(cellOfDay(29)))->property("font").value<QFont>().bold());
    }
};

QTEST_MAIN(TestMonthScreen)
#include "tst_monthscreen.moc"
