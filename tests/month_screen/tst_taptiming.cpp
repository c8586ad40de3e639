// Tap timing of day numbers and event labels, with a clock the test moves by hand.
#include "month_screen/taprecognizer.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QTest>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Drives a tap recognizer on a clock that moves only when a test adds to now, so a two-second
// press costs no waiting, while the 0.2 s delay before a single tap runs on a real QTimer. Tests
// press and release keys, check the returned outcome, then let the event loop run until a counter
// changes. Recognizer and fixture share slot, which is non-null while a tap waits. The clock
// lambda captures this, so the fixture must stay where it was built.
struct TapFixture {
    QObject owner;
    QPointer<QTimer> slot;
    double now = 100.0;
    TapRecognizer taps{slot, &owner, [this] { return now; }};
    int singleTaps = 0;
    int longPresses = 0;

    std::function<void()> single()
    {
        return [this] {
            ++singleTaps;
            slot = nullptr;  // as the month grid's callbacks do
        };
    }
    std::function<void()> longPress() { return [this] { ++longPresses; }; }

    TapRecognizer::Outcome pressAndRelease(int key, double held)
    {
        taps.press(key);
        now += held;
        return taps.release(key, single(), longPress());
    }
};

} // namespace

class TestTapTiming : public QObject
{
    Q_OBJECT

private slots:
    void heldTime_data()
    {
        QTest::addColumn<double>("held");
        QTest::addColumn<bool>("longPress");
        QTest::newRow("0.29 s is a tap") << 0.29 << false;
        // The limit itself counts as long. With the clock starting at 100.0, the bare difference
        // 100.3 - 100.0 is about 0.29999999999999716 in doubles, so this row also covers rounding
        // just below 0.3.
        QTest::newRow("0.3 s is a long press") << 0.3 << true;
        QTest::newRow("a moment") << 0.01 << false;
        QTest::newRow("two seconds") << 2.0 << true;
    }
    void heldTime()
    {
        QFETCH(double, held);
        QFETCH(bool, longPress);
        TapFixture fx;
        const auto outcome = fx.pressAndRelease(3, held);
        QCOMPARE(outcome, longPress ? TapRecognizer::Outcome::LongPress : TapRecognizer::Outcome::SingleTapScheduled);
        QCOMPARE(fx.longPresses, longPress ? 1 : 0);
        // A tap waits in the slot and fires 0.2 s after the release, not at once.
        QCOMPARE(fx.slot.isNull(), longPress);
        QCOMPARE(fx.singleTaps, 0);
        if (!longPress) {
            QElapsedTimer waited;
            waited.start();
            QTRY_COMPARE_WITH_TIMEOUT(fx.singleTaps, 1, 2000);
            // The stopwatch starts after the release and Qt's coarse timers may fire slightly
            // early, so the lower bound is 150 ms and not the full 200.
            QVERIFY2(waited.elapsed() >= 150, "fired too early");
            QVERIFY(fx.slot.isNull());
        }
    }

    void secondShortTapWhileOneWaitsIsDropped()
    {
        TapFixture fx;
        QCOMPARE(fx.pressAndRelease(3, 0.05), TapRecognizer::Outcome::SingleTapScheduled);
        QCOMPARE(fx.pressAndRelease(9, 0.05), TapRecognizer::Outcome::Dropped);
        // This path needs no press before it, yet it meets the same occupied slot: one waiting tap
        // blocks every key.
        QCOMPARE(fx.taps.releaseTapOnly(fx.single()), TapRecognizer::Outcome::Dropped);
        QTRY_COMPARE(fx.singleTaps, 1);
        QCOMPARE(runningTimers(&fx.owner), 0);   // dropped, not delayed: nothing else waits to fire
        // Once it fired, the next tap is taken again.
        QCOMPARE(fx.pressAndRelease(9, 0.05), TapRecognizer::Outcome::SingleTapScheduled);
        QTRY_COMPARE(fx.singleTaps, 2);
    }

    void longPressIgnoresTheWaitingTap()
    {
        TapFixture fx;
        fx.pressAndRelease(3, 0.05);
        QCOMPARE(fx.pressAndRelease(4, 0.5), TapRecognizer::Outcome::LongPress);
        QCOMPARE(fx.longPresses, 1);
        QVERIFY(!fx.slot.isNull());   // still waiting
        QTRY_COMPARE(fx.singleTaps, 1);
    }

    void cancelledTapNeverFires()
    {
        TapFixture fx;
        fx.pressAndRelease(3, 0.05);
        // The result tells whether a tap was waiting, so the second call below returns false.
        QVERIFY(fx.taps.cancelPending());
        QVERIFY(fx.slot.isNull());
        QVERIFY(!fx.taps.cancelPending());
        QCOMPARE(runningTimers(&fx.owner), 0);   // nothing left that could fire it
        QVERIFY(runPostedWork());
        QCOMPARE(fx.singleTaps, 0);
    }

    void releaseWithoutPressDoesNothing()
    {
        TapFixture fx;
        QCOMPARE(fx.taps.release(5, fx.single(), fx.longPress()), TapRecognizer::Outcome::NoPress);
        // Each label keeps its own press time.
        fx.taps.press(1);
        fx.now += 1.0;
        fx.taps.press(2);
        fx.now += 0.1;
        QCOMPARE(fx.taps.release(2, fx.single(), fx.longPress()), TapRecognizer::Outcome::SingleTapScheduled);
        // Key 1 was pressed at 100.0 and is released at 101.1, so it was held 1.1 s; key 2 was
        // held only 0.1 s.
        QCOMPARE(fx.taps.release(1, fx.single(), fx.longPress()), TapRecognizer::Outcome::LongPress);
        // A release uses up its press, so repeating it finds none.
        QCOMPARE(fx.taps.release(1, fx.single(), fx.longPress()), TapRecognizer::Outcome::NoPress);
    }
};

QTEST_GUILESS_MAIN(TestTapTiming)
#include "tst_taptiming.moc"
