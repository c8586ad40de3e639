// The month screen's swipe classifier and double-tap detector as pure units: no window, no
// waiting; the window tests keep only the wiring.
#include "month_screen/monthgestures.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

using namespace velmora;

// Table-driven checks of classifySwipe and DoubleTapDetector. Each slot ending in _data fills rows
// that Qt Test feeds one by one to the slot named without that ending, so columns and QFETCH calls
// must agree in name and type. Press times are passed in as plain numbers, so no clock is
// involved. This macro lets Swipe travel through the table as a QVariant.
Q_DECLARE_METATYPE(velmora::Swipe)

class TestGestures : public QObject
{
    Q_OBJECT

private slots:
    void swipes_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");   // screen direction: negative is up
        QTest::addColumn<double>("threshold");
        QTest::addColumn<Swipe>("expected");
        const double label = MonthGestureArea::short_swipe_threshhold;
        const double cell = MonthGestureArea::long_swipe_threshold;
        QTest::newRow("41 dp left past the label's threshold") << -41.0 << 0.0 << label << Swipe::Left;
        QTest::newRow("41 dp left within a cell's threshold") << -41.0 << 0.0 << cell << Swipe::None;
        // The limit is exclusive: 40 of travel against the label's threshold is still no swipe,
        // while the 41 above is one.
        QTest::newRow("exactly the label's threshold") << 40.0 << 0.0 << label << Swipe::None;
        QTest::newRow("exactly the cell's threshold") << -200.0 << 0.0 << cell << Swipe::None;
        QTest::newRow("201 dp right") << 201.0 << 0.0 << cell << Swipe::Right;
        // Both axes are past the threshold here, yet a tie names no direction. In the next row 250
        // beats 220, so the longer axis decides.
        QTest::newRow("equal travel both ways") << -250.0 << -250.0 << cell << Swipe::None;
        QTest::newRow("250 left and 220 up") << -250.0 << -220.0 << cell << Swipe::Left;
        QTest::newRow("up") << 10.0 << -260.0 << cell << Swipe::Up;
        QTest::newRow("down") << 0.0 << 45.0 << label << Swipe::Down;
        QTest::newRow("no travel") << 0.0 << 0.0 << label << Swipe::None;
    }
    void swipes()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(double, threshold);
        QFETCH(Swipe, expected);
        const QPointF start(300, 300);
        QCOMPARE(classifySwipe(start, start + QPointF(dx, dy), threshold), expected);
    }

    void doubleTaps_data()
    {
        // The limits come from the running platform, so the rows follow its settings instead of
        // fixed numbers.
        const QStyleHints *hints = QGuiApplication::styleHints();
        // The cast matches the quint64 column; Qt Test rejects a row value of another type.
        const auto interval = quint64(hints->mouseDoubleClickInterval());
        const double touchDistance = hints->touchDoubleTapDistance();
        const double mouseDistance = hints->mouseDoubleClickDistance();
        QTest::addColumn<bool>("touch");
        QTest::addColumn<quint64>("later");    // ms between the presses
        QTest::addColumn<double>("moved");     // dp between the presses
        QTest::addColumn<bool>("expected");
        QTest::newRow("touch, at once, same place") << true << quint64(1) << 0.0 << true;
        QTest::newRow("touch, just within the interval") << true << interval - 1 << 0.0 << true;
        // The time limit is exclusive but the distance limit is inclusive, as the next row shows.
        QTest::newRow("touch, at the interval") << true << interval << 0.0 << false;
        QTest::newRow("touch, at the distance") << true << quint64(1) << touchDistance << true;
        QTest::newRow("touch, past the distance") << true << quint64(1) << touchDistance + 1 << false;
        QTest::newRow("mouse, at the distance") << false << quint64(1) << mouseDistance << true;
        QTest::newRow("mouse, past the distance") << false << quint64(1) << mouseDistance + 1 << false;
    }
    void doubleTaps()
    {
        QFETCH(bool, touch);
        QFETCH(quint64, later);
        QFETCH(double, moved);
        QFETCH(bool, expected);
        DoubleTapDetector detector;
        const QPointF at(100, 100);
        // A fresh detector's first press has nothing to pair with, whatever the row.
        QVERIFY(!detector.press(5000, at, touch));
        QCOMPARE(detector.press(5000 + later, at + QPointF(moved, 0), touch), expected);
    }

    void thirdTapStartsANewPairAndResetForgets()
    {
        DoubleTapDetector detector;
        const QPointF at(100, 100);
        QVERIFY(!detector.press(1000, at, true));
        QVERIFY(detector.press(1001, at, true));
        QVERIFY(!detector.press(1002, at, true));   // a third tap is a first again
        QVERIFY(detector.press(1003, at, true));
        QVERIFY(!detector.press(1004, at, true));
        // The press at 1004 is waiting for a partner. Without the reset, 1005 would complete the
        // pair, just as 1003 did with 1002.
        detector.reset();                             // after a swipe, say
        QVERIFY(!detector.press(1005, at, true));
    }

    void earlierTimeStampIsNoSecondTap()
    {
        DoubleTapDetector detector;
        QVERIFY(!detector.press(2000, QPointF(10, 10), true));
        // Taken as a signed difference this is -1 ms, below the interval, so a plain less-than
        // check would wrongly pair the two.
        QVERIFY(!detector.press(1999, QPointF(10, 10), true));
    }
};

QTEST_MAIN(TestGestures)
#include "tst_gestures.moc"
