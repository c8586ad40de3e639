// The Android window integration on a simulated host: the release, the bars by version and
// theme, the insets that pad the root and move the menu button, and the toast text.
#include "platform/androidwindow.h"
#include "support/simulatedandroid.h"
#include "support/testsupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The window as the integration sees it: a root 800 pixels wide at 2 pixels per dp.
struct RecordingSurface : AndroidWindowSurface {
    QMargins padding;
    // Empty until the button is moved, which keeps "never moved" apart from a move to x = 0.
    std::optional<double> buttonX;
    bool drawerClosed = false;

    void setRootPadding(const QMargins &p) override { padding = p; }
    // Stays at 800 whatever padding is set, so the expected button position has to subtract the
    // side insets itself.
    double rootWidth() const override { return 800; }
    double menuButtonWidth() const override { return 96; }
    void setMenuButtonX(double x) override { buttonX = x; }
    void closeNavDrawer() override { drawerClosed = true; }
    double dp() const override { return 2; }
};

// The member order matters. The simulated host needs the path of the temporary directory, and the
// window takes the host and the surface, so it is built last and destroyed first. The theme lambda
// reads dark at each call, which lets a test change the theme after the window exists.
struct Fixture {
    QTemporaryDir device;
    SimulatedAndroid android{device.path()};
    RecordingSurface surface;
    bool dark = true;
    AndroidWindow window{android, surface, [this] { return dark; }};
};

} // namespace

class TestAndroidWindow : public QObject
{
    Q_OBJECT

private slots:
    void releaseBecomesANumber_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<int>("sdk");
        QTest::addColumn<double>("version");
        QTest::newRow("8.1.0") << "8.1.0" << 27 << 8.1;
        QTest::newRow("10") << "10" << 29 << 10.0;
        QTest::newRow("14") << "14" << 34 << 14.0;
        QTest::newRow("15.0.1.2") << "15.0.1.2" << 35 << 15.0;
        // A name holds no number, so the version comes from the API level: 33 gives 13 and 31
        // gives 12.
        QTest::newRow("preview name, API 33") << "Tiramisu" << 33 << 13.0;
        QTest::newRow("preview name, API 31") << "S" << 31 << 12.0;
    }
    void releaseBecomesANumber()
    {
        QFETCH(QString, release);
        QFETCH(int, sdk);
        QFETCH(double, version);
        Fixture fx;
        fx.android.releaseText = release;
        fx.android.sdk = sdk;
        QCOMPARE(fx.window.get_android_version(), version);
        // A changed release text must have no effect after the first read, so tests set
        // releaseText before anything asks for the version.
        fx.android.releaseText = QStringLiteral("99");   // read once per run
        QCOMPARE(fx.window.get_android_version(), version);
    }

    // What the start does to the window, by version and theme.
    void startByVersion_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QStringList>("calls");
        // Three bands follow: below 10 nothing is called, 10 gets solid bars, and from 11 the
        // content goes edge to edge. The call lists are compared as a whole, so order and count
        // matter too.
        QTest::newRow("8.1: bars left black") << "8.1.0" << true << QStringList();
        QTest::newRow("9") << "9" << true << QStringList();
        QTest::newRow("10 Dark: solid bars, light icons")
            << "10" << true
            << QStringList{"setStatusBarColor ff121212", "setNavigationBarColor ff121212",
                           "setAppearanceLightSystemBars false"};
        // The last flag is the opposite of dark: light bars need dark icons, so the Light theme
        // passes true. Colours are written with alpha first, and ff is opaque.
        QTest::newRow("10 Light: solid bars, dark icons")
            << "10" << false
            << QStringList{"setStatusBarColor fffafafa", "setNavigationBarColor fffafafa",
                           "setAppearanceLightSystemBars true"};
        // The listener is expected before requestApplyInsets, since a request made first could
        // deliver its insets with nobody listening.
        const QStringList edgeToEdge{"setDecorFitsSystemWindows false",
                                     "setNavigationBarContrastEnforced false",
                                     "setStatusBarColor 00000000",
                                     "setNavigationBarColor 00000000",
                                     "setAppearanceLightSystemBars false",
                                     "setOnApplyWindowInsetsListener",
                                     "requestApplyInsets"};
        QTest::newRow("11: edge to edge") << "11" << true << edgeToEdge;
        QTest::newRow("14: edge to edge") << "14" << true << edgeToEdge;
        // A copy, so that the list used by the rows for 11 and 14 keeps its status bar call.
        QStringList fifteen = edgeToEdge;
        fifteen.removeAll(QStringLiteral("setStatusBarColor 00000000"));   // Android keeps it transparent
        QTest::newRow("15: navigation bar only") << "15" << true << fifteen;
    }
    void startByVersion()
    {
        QFETCH(QString, release);
        QFETCH(bool, dark);
        QFETCH(QStringList, calls);
        Fixture fx;
        fx.android.releaseText = release;
        fx.dark = dark;
        fx.window.start();
        // Edge to edge waits for the next turn of the event loop.
        QVERIFY(runPostedWork());
        QCOMPARE(fx.android.windowCalls, calls);
        // Below 11 no listener may be installed, because the bars there take their own space and
        // the root needs no padding from insets.
        QCOMPARE(bool(fx.android.insetsListener), fx.window.get_android_version() >= 11);
    }

    void themeToggleRepaintsByVersion_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("10 repaints both bars")
            << "10"
            << QStringList{"setStatusBarColor fffafafa", "setNavigationBarColor fffafafa",
                           "setAppearanceLightSystemBars true"};
        QTest::newRow("14 keeps them transparent")
            << "14"
            << QStringList{"setStatusBarColor 00000000", "setNavigationBarColor 00000000",
                           "setAppearanceLightSystemBars true"};
        QTest::newRow("9 untouched") << "9" << QStringList();
    }
    void themeToggleRepaintsByVersion()
    {
        QFETCH(QString, release);
        QFETCH(QStringList, calls);
        Fixture fx;
        fx.android.releaseText = release;
        fx.dark = false;
        // A theme change calls these two without start, and their calls are expected at once, with
        // no turn of the event loop. Background comes before foreground, as in the lists.
        fx.window.set_system_bars_bg_color();
        fx.window.set_system_bars_fg_color();
        QCOMPARE(fx.android.windowCalls, calls);
    }

    void insetsPadTheRootAndMoveTheMenuButton_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<bool>("drawerCloses");
        // The drawer is expected to close in the rows with a left inset and to stay as it is with
        // a right inset alone.
        QTest::newRow("cutout on the left, landscape") << 88 << 0 << true;
        QTest::newRow("navigation bar on the right") << 0 << 96 << false;
        QTest::newRow("both sides") << 40 << 30 << true;
    }
    void insetsPadTheRootAndMoveTheMenuButton()
    {
        QFETCH(int, left);
        QFETCH(int, right);
        QFETCH(bool, drawerCloses);
        Fixture fx;
        fx.window.start();
        QVERIFY(runPostedWork());
        // Calling an empty std::function would throw, so the test stops here if start installed no
        // listener.
        QVERIFY(fx.android.insetsListener);
        // Stands in for Android delivering insets; the order is left, top, right, bottom, the same
        // as in QMargins.
        fx.android.insetsListener(AndroidInsets{left, 50, right, 20});
        QTRY_COMPARE(fx.surface.padding, QMargins(left, 50, right, 20));
        // After the root took its new size: 800 - (96 + 8 dp) - left - right.
        QTRY_VERIFY(fx.surface.buttonX.has_value());
        // For a left inset of 88: 800 - 112 - 88 = 600. For 40 and 30 together: 800 - 112 - 70 =
        // 618. The 8 dp are 16 pixels at the surface's scale of 2.
        QCOMPARE(*fx.surface.buttonX, 800.0 - (96 + 16) - left - right);
        QCOMPARE(fx.surface.drawerClosed, drawerCloses);
    }

    void portraitInsetsOnlyPad()
    {
        Fixture fx;
        fx.window.start();
        QVERIFY(runPostedWork());
        // Gesture navigation: a small bottom inset, no side insets.
        fx.android.insetsListener(AndroidInsets{0, 63, 0, 24});
        QTRY_COMPARE(fx.surface.padding, QMargins(0, 63, 0, 24));
        // The padding has already arrived, so with no timer running no later move can follow, and
        // the two checks below need no waiting.
        QCOMPARE(runningTimers(&fx.window), 0);   // no button correction pending
        QVERIFY(!fx.surface.buttonX.has_value());
        QVERIFY(!fx.surface.drawerClosed);
    }

    void backButtonActsAsEscapeOnAndroid_data()
    {
        QTest::addColumn<bool>("android");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("seen");
        QTest::newRow("Android Back") << true << int(Qt::Key_Back) << int(Qt::Key_Escape);
        QTest::newRow("Android Escape") << true << int(Qt::Key_Escape) << int(Qt::Key_Escape);
        // The mapping depends on the platform flag: the same key code passes through unchanged on
        // a PC.
        QTest::newRow("PC Back key") << false << int(Qt::Key_Back) << int(Qt::Key_Back);
        QTest::newRow("PC Escape") << false << int(Qt::Key_Escape) << int(Qt::Key_Escape);
    }
    void backButtonActsAsEscapeOnAndroid()
    {
        QFETCH(bool, android);
        QFETCH(int, key);
        QFETCH(int, seen);
        PlatformFlags flags;
        flags.RunningOnAndroid = android;
        flags.RunningOnLinux = !android;
        QCOMPARE(backButtonKey(key, flags), seen);
    }

    void toastShowsFirstAndLastLine_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A single line is followed by a newline and an empty second line.
        QTest::newRow("one line") << "Calendar added: Save for file" << "Calendar added: Save for file\n";
        QTest::newRow("two lines") << "first\nsecond" << "first\nsecond";
        QTest::newRow("five lines") << "1\n2\n3\n4\n5" << "1\n5";
        // Blank ends go before the lines are picked; otherwise the first and last line would both
        // be empty here.
        QTest::newRow("blank ends trimmed") << "  \nhello\n\n" << "hello\n";
    }
    void toastShowsFirstAndLastLine()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Fixture fx;
        fx.window.show_toast(message, true);
        using Toasts = QList<QPair<QString, bool>>;
        // Comparing the whole list also proves that exactly one toast was shown and that the flag
        // was passed on.
        QCOMPARE(fx.android.toasts, Toasts({{shown, true}}));
    }
};

QTEST_GUILESS_MAIN(TestAndroidWindow)
#include "tst_androidwindow.moc"
