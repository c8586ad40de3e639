// The window integration on the real layout, with a simulated Android host: the insets keep the
// toolbar's controls, the screens and the popups off the system bars, and a left inset closes
// the navigation drawer.
#include "app/androidhookup.h"
#include "platform/androidwindow.h"
#include "support/appfixture.h"
#include "support/simulatedandroid.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

using namespace velmora;
using namespace velmora::testing;

class TestAndroidSurface : public QObject
{
    Q_OBJECT

private slots:
    void insetsPadTheLayoutAndCloseTheDrawer()
    {
        AppFixture fx;
        QVERIFY(fx.start());
        QQuickWindow *window = fx.showWindow(QSize(900, 500));
        QVERIFY(window);
        QTemporaryDir device;
        SimulatedAndroid host(device.path());
        AndroidWindowSurface *surface = makeQuickAndroidSurface(window, fx.app.get());
        AndroidWindow androidWindow(host, *surface, [] { return true; });
        androidWindow.start();
        QVERIFY(runPostedWork());
        QVERIFY(host.insetsListener);

        QObject *drawer = window->findChild<QObject *>(QStringLiteral("nav_drawer"));
        QVERIFY(drawer);
        QMetaObject::invokeMethod(drawer, "open");
        QTRY_VERIFY(drawer->property("opened").toBool());

        // Landscape with the camera cutout on the left and the navigation bar on the right.
        const double ratio = window->devicePixelRatio();
        host.insetsListener(AndroidInsets{int(48 * ratio), int(24 * ratio), int(32 * ratio), int(10 * ratio)});
        auto *toolbar = window->findChild<QQuickItem *>(QStringLiteral("toolbar"));
        auto *screens = window->findChild<QQuickItem *>(QStringLiteral("navscreenmgr"));
        auto *menuButton = window->findChild<QQuickItem *>(QStringLiteral("hbbutton"));
        QVERIFY(toolbar && screens && menuButton);
        QTRY_COMPARE(toolbar->property("leftPadding").toDouble(), 48.0);
        QCOMPARE(toolbar->property("topPadding").toDouble(), 24.0);
        QCOMPARE(toolbar->property("rightPadding").toDouble(), 32.0);
        QTRY_COMPARE(screens->mapToScene(QPointF(0, 0)).x(), 48.0);
        QTRY_COMPARE(screens->width(), window->width() - 48.0 - 32.0);
        // The menu button clears the cutout, laid out inside the toolbar's padding.
        QTRY_VERIFY(menuButton->mapToScene(QPointF(0, 0)).x() >= 48.0);
        QVERIFY(menuButton->mapToScene(QPointF(0, 0)).y() >= 24.0);
        QTRY_VERIFY(!drawer->property("visible").toBool());

        if (const QByteArray shots = qgetenv("VELMORA_SHOT_DIR"); !shots.isEmpty())
            window->grabWindow().save(QString::fromLocal8Bit(shots) + QStringLiteral("/android-insets.png"));
    }
};

QTEST_MAIN(TestAndroidSurface)
#include "tst_androidsurface.moc"
