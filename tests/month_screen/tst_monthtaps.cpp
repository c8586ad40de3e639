// Taps and gestures on the month screen as a user makes them in the real window (offscreen):
// event labels on days with wide titles and more events than fit, by mouse and by touch; a
// waiting day tap when the month moves; a swipe from the window's left edge.
#include "app/compose.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "month_screen/monthgui.h"
#include "dialogs/popupstack.h"
#include "support/appfixture.h"
#include "support/quicksupport.h"

#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QStyleHints>
#include <QGuiApplication>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

QByteArray vevent(int n, const QByteArray &day, const QByteArray &summary)
{
    // Created on successive days, so they show in the order made.
    const QByteArray created = QDate(2025, 1, 1).addDays(n).toString(QStringLiteral("yyyyMMdd")).toLatin1();
    return "BEGIN:VEVENT\r\nUID:e" + QByteArray::number(n) + "\r\nDTSTAMP:20250101T000000Z\r\nCREATED:" + created
        + "T090000Z\r\nDTSTART;VALUE=DATE:" + day + "\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
}

// Titles far wider than any day cell.
QByteArray wideTitle(int n)
{
    return "Meeting " + QByteArray::number(n) + " with the regional planning committee about the budget";
}

} // namespace

class TestMonthTaps : public QObject
{
    Q_OBJECT

    AppFixture m_fx;
    Composition *m_app = nullptr;
    QQuickWindow *m_window = nullptr;
    QPointingDevice *m_touch = nullptr;
    QStringList m_opened;

    [[nodiscard]] MonthGUI *gui() const { return m_app->monthgui(); }
    [[nodiscard]] QQuickItem *item(const QString &name) const { return findItemInWindow(m_window, name); }
    [[nodiscard]] int cellOfDay(int day) const { return gui()->viewdate().day_to_index(day); }
    [[nodiscard]] static QRectF sceneRect(const QQuickItem *it)
    {
        return it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
    }
    void show(int year, int month, int day)
    {
        m_app->screens()->on_goto_date(QDate(year, month, day));
        QVERIFY(waitForFrame(m_window));
    }
    // A single tap: it waits, deliberately, until the last one is out of double-tap reach in
    // time, so that two taps near each other on a slow machine do not make a double tap.
    void touchTap(QPoint at)
    {
        const qint64 doubleTapMs = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        QTRY_VERIFY_WITH_TIMEOUT(!m_sinceTap.isValid() || m_sinceTap.elapsed() > doubleTapMs, 5 * doubleTapMs);
        QTest::touchEvent(m_window, m_touch).press(0, at, m_window);
        QTest::touchEvent(m_window, m_touch).release(0, at, m_window);
        m_sinceTap.start();
    }
    QElapsedTimer m_sinceTap;
    void drag(QPoint from, QPoint to)
    {
        QTest::touchEvent(m_window, m_touch).press(0, from, m_window);
        for (int step = 1; step <= 4; ++step)
            QTest::touchEvent(m_window, m_touch).move(0, from + (to - from) * step / 4, m_window);
        QTest::touchEvent(m_window, m_touch).release(0, to, m_window);
    }
    // Lets a waiting tap fire at once, if one waits.
    void fireWaitingTap()
    {
        if (m_app->monthgui()->pendingTap())
            m_app->monthgui()->pendingTap()->start(0);
        QTRY_VERIFY(!m_app->monthgui()->pendingTap());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fx.start());
        m_app = m_fx.app.get();
        m_window = m_app->window();
        QVERIFY(m_window);
        m_window->resize(900, 720);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_touch = QTest::createTouchDevice();
        while (!m_app->popupStack()->empty())
            m_app->popups()->dismiss_popup(m_app->popupStack()->top()->body);

        QByteArray events;
        for (int n = 0; n < 12; ++n)
            events += vevent(n, "20260114", wideTitle(n));
        events += vevent(20, "20260115", wideTitle(20));
        events += vevent(21, "20260115", "Short");
        events += vevent(30, "20260211", "February event");
        parseOneIcsFile("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + events + "END:VCALENDAR\r\n",
                        QStringLiteral("a.ics"), m_fx.tables);
    }

    void init()
    {
        m_opened.clear();
        gui()->openers.addEvent = [this](const Edate &d) { m_opened << "add " + d.as_nice_string(); };
        gui()->openers.eventList = [this](const Edate &d) { m_opened << "list " + d.as_nice_string(); };
        gui()->openers.editEvent = [this](const Edate &d, EventData &e) {
            m_opened << "edit " + d.as_nice_string() + " " + e.summary;
        };
        gui()->openers.pasteEvent = [this](const Edate &d, const EventData &) { m_opened << "paste " + d.as_nice_string(); };
        gui()->openers.addOrListDialogOpen = [] { return false; };
        m_app->screens()->setDrawerOpen(false);
        show(2026, 1, 14);
    }

    void cleanup() { fireWaitingTap(); }

    // A load or save shows the busy popup: a tap whose action still waits is dropped, and
    // while the popup is up taps, keys and menu actions do nothing. Afterwards they work again.
    void busyPopupDropsTheWaitingTapAndBlocksInput()
    {
        const int cell = cellOfDay(20);
        gui()->day_pressed(cell);
        gui()->day_released(cell);
        QVERIFY(m_app->monthgui()->pendingTap());
        DialogBody *busy = m_app->popups()->postBusyPopup(QStringLiteral("saving"), m_app->storage()->folderDisplayText());
        QVERIFY(!m_app->monthgui()->pendingTap());

        gui()->day_pressed(cell);
        gui()->day_released(cell);
        QVERIFY(!m_app->monthgui()->pendingTap());
        gui()->event_released(cellOfDay(15), 0);
        QVERIFY(!m_app->monthgui()->pendingTap());
        gui()->on_grid_key(Qt::Key_Return, Qt::NoModifier);
        gui()->on_grid_key(Qt::Key_Right, Qt::NoModifier);
        gui()->on_grid_key(Qt::Key_V, Qt::ControlModifier);
        m_app->screens()->on_menu_item(QStringLiteral("nextmo"));
        QVERIFY(runPostedWork());
        QCOMPARE(gui()->viewdate().date(), QDate(2026, 1, 14));
        QCOMPARE(m_opened, QStringList());

        m_app->popups()->finalizeBusyPopup(busy);
        QVERIFY(m_app->popups()->dismiss_popup(busy));
        gui()->day_pressed(cell);
        gui()->day_released(cell);
        fireWaitingTap();
        QCOMPARE(m_opened, QStringList{QStringLiteral("add Jan 20, 2026")});
    }

    // Every tap on a label opens its event, on a day whose titles are wider than the cell and
    // whose events do not all fit, and on a day with one wide title beside a short one; the
    // label, and so the point where a screen reader clicks it, stays inside its own day.
    void eventLabelTapsOpenTheirEvent_data()
    {
        QTest::addColumn<bool>("touch");
        QTest::addColumn<int>("day");
        QTest::newRow("mouse, crowded day") << false << 14;
        QTest::newRow("touch, crowded day") << true << 14;
        QTest::newRow("mouse, two events") << false << 15;
        QTest::newRow("touch, two events") << true << 15;
    }
    void eventLabelTapsOpenTheirEvent()
    {
        QFETCH(bool, touch);
        QFETCH(int, day);
        const int cell = cellOfDay(day);
        const QRectF cellRect = sceneRect(item(QStringLiteral("daycell%1").arg(cell)));
        auto *area = item(QStringLiteral("dayevents%1").arg(cell));
        QVERIFY(area);
        const QRectF areaRect = sceneRect(area);
        const auto &rows = gui()->days()->events(cell)->rows();
        int tapped = 0;
        for (int row = 0; row < int(rows.size()); ++row) {
            QQuickItem *label = item(QStringLiteral("eventlabel%1_%2").arg(cell).arg(row));
            if (!label || !areaRect.contains(sceneRect(label)))
                continue;   // not wholly in view
            const QRectF labelRect = sceneRect(label);
            QVERIFY2(cellRect.contains(labelRect), qPrintable(QStringLiteral("row %1 leaves its day").arg(row)));
            m_opened.clear();
            const QPoint at = labelRect.center().toPoint();
            if (touch)
                touchTap(at);
            else
                QTest::mouseClick(m_window, Qt::LeftButton, {}, at);
            QTRY_COMPARE(m_opened, QStringList{QStringLiteral("edit Jan %1, 2026 ").arg(day) + gui()->days()->events(cell)->rows()[size_t(row)].labelText});
            ++tapped;
        }
        QVERIFY(tapped >= 2);
        if (day == 14) {
            // Scrolled to its end, the crowded day's last label opens too.
            QMetaObject::invokeMethod(area, "positionViewAtEnd");
            const int last = int(rows.size()) - 1;
            QQuickItem *label = nullptr;
            QTRY_VERIFY((label = item(QStringLiteral("eventlabel%1_%2").arg(cell).arg(last))) != nullptr);
            QTRY_VERIFY(areaRect.contains(sceneRect(label)));
            m_opened.clear();
            QTest::mouseClick(m_window, Qt::LeftButton, {}, sceneRect(label).center().toPoint());
            QTRY_COMPARE(m_opened, QStringList{QStringLiteral("edit Jan 14, 2026 ") + QString::fromLatin1(wideTitle(11))});
        }
    }

    // A day with more events than fit says so; one whose events fit does not.
    void crowdedDayShowsThatMoreAreThere()
    {
        QQuickItem *more = nullptr;
        QTRY_VERIFY((more = item(QStringLiteral("moreevents%1").arg(cellOfDay(14)))) != nullptr);
        QTRY_VERIFY(more->opacity() > 0.5);
        QVERIFY(!item(QStringLiteral("moreevents%1").arg(cellOfDay(15))));
    }

    // A day tap waits 0.2 s for a possible double tap; a month move meanwhile must not turn it
    // into a dialog for a day of the new month.
    void waitingDayTapAndAMonthMove_data()
    {
        QTest::addColumn<QString>("move");
        QTest::newRow("swipe left") << "swipe";
        QTest::newRow("drawer next month") << "drawer";
    }
    void waitingDayTapAndAMonthMove()
    {
        QFETCH(QString, move);
        const int cell = cellOfDay(11);
        QQuickItem *number = item(QStringLiteral("daynumlabel%1").arg(cell));
        // However slow the machine, the tap then waits until this test lets it go; should the
        // machine stall past its 0.2 s before that, the test taps again.
        for (int attempt = 0; attempt < 3 && !m_app->monthgui()->pendingTap(); ++attempt) {
            fireWaitingTap();
            m_opened.clear();
            QTest::mouseClick(m_window, Qt::LeftButton, {}, sceneRect(number).center().toPoint());
            if (m_app->monthgui()->pendingTap())
                m_app->monthgui()->pendingTap()->start(60000);
        }
        QVERIFY(m_app->monthgui()->pendingTap());
        m_opened.clear();
        if (move == QLatin1String("swipe")) {
            const QPoint start = sceneRect(item(QStringLiteral("daycell%1").arg(cellOfDay(21)))).center().toPoint();
            drag(start, start + QPoint(-260, 0));
        } else {
            m_app->screens()->setDrawerOpen(true);
            m_app->screens()->on_menu_item(QStringLiteral("nextmo"));
        }
        QCOMPARE(gui()->viewdate().month(), 2);
        fireWaitingTap();
        // February 11 has an event: a tap that survived the move would open its list.
        QCOMPARE(m_opened, QStringList());
    }

    // A right swipe from the window's very left edge shows the prior month; the drawer opens
    // only through the menu button.
    void rightSwipeFromTheLeftEdgeShowsThePriorMonth()
    {
        const QRectF cell = sceneRect(item(QStringLiteral("daycell%1").arg(cellOfDay(20))));
        const QPoint start(1, int(cell.center().y()));
        drag(start, start + QPoint(300, 0));
        QTRY_COMPARE(gui()->viewdate().month(), 12);
        QCOMPARE(gui()->viewdate().year(), 2025);
        QVERIFY(waitForFrame(m_window));
        auto *drawer = m_window->findChild<QObject *>(QStringLiteral("nav_drawer"));
        QVERIFY(drawer);
        QCOMPARE(drawer->property("position").toDouble(), 0.0);
        QVERIFY(!m_app->screens()->drawerOpen());
        // The menu button still opens it.
        QQuickItem *button = item(QStringLiteral("hbbutton"));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, sceneRect(button).center().toPoint());
        QTRY_VERIFY(m_app->screens()->drawerOpen());
        QTRY_COMPARE(drawer->property("position").toDouble(), 1.0);
        m_app->screens()->setDrawerOpen(false);
        QTRY_COMPARE(drawer->property("position").toDouble(), 0.0);
    }
};

QTEST_MAIN(TestMonthTaps)
#include "tst_monthtaps.moc"
