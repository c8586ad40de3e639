/*
 * Chooses by Android version how the window meets the system bars, and carries colours out to
 * Android and insets back in. From 11 on, start queues go_edge_to_edge, which paints the bars and
 * registers the insets listener; insets then come in through on_window_insets and are queued to
 * applyInsets, which pads the root and, for side insets, arms a timer that places the menu button.
 * Lambdas that wait in a queue or run on Android's UI thread hold a QPointer and test it before
 * they touch the object.
 */
#include "androidwindow.h"

#include "common/common.h"

#include <QPointer>
#include <QTimer>
#include <cmath>
#include <utility>

namespace velmora {

int backButtonKey(int qtKey, const PlatformFlags &flags)
{
    return qtKey == Qt::Key_Back && flags.RunningOnAndroid ? int(Qt::Key_Escape) : qtKey;
}

AndroidWindow::AndroidWindow(AndroidApi &android, AndroidWindowSurface &surface, std::function<bool()> darkTheme,
                             QObject *parent)
    : QObject(parent), m_android(android), m_surface(surface), m_darkTheme(std::move(darkTheme))
{
    m_buttonCorrection.setParent(this);
    m_buttonCorrection.setSingleShot(true);
    m_buttonCorrection.setInterval(kMenuButtonCorrectionDelayMs);
    connect(&m_buttonCorrection, &QTimer::timeout, this, [this] {
        const AndroidInsets insets = m_correctionInsets;
        m_surface.setMenuButtonX(
            menuButtonX(m_surface.rootWidth(), m_surface.menuButtonWidth(), m_surface.dp(), insets.left, insets.right));
        if (insets.left != 0)
            m_surface.closeNavDrawer();
    });
}

double AndroidWindow::versionFromRelease(const QString &release, int sdkInt)
{
    QString text = release.trimmed();
    while (text.count(QLatin1Char('.')) > 1)
        text.truncate(text.lastIndexOf(QLatin1Char('.')));
    bool ok = false;
    const double version = text.toDouble(&ok);
    if (ok)
        return version;
    switch (sdkInt) {
    case 26: return 8;
    case 27: return 8.1;
    case 28: return 9;
    case 29: return 10;
    case 30: return 11;
    case 31:
    case 32: return 12;   // 12 and 12L
    // 34 gives 14, while levels below 26 give 0, which lies below the 10 that painting the bars
    // asks for.
    default: return sdkInt >= 33 ? sdkInt - 20 : 0;   // 33 is Android 13
    }
}

double AndroidWindow::get_android_version()
{
    if (cache_android_version)
        return *cache_android_version;
    const int sdk = m_android.sdkInt();
    const QString release = m_android.release();
    trace("Host Android:", sdk, release);
    cache_android_version = versionFromRelease(release, sdk);
    return *cache_android_version;
}

void AndroidWindow::start()
{
    const double version = get_android_version();
    if (version >= 11) {
        QPointer<AndroidWindow> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->m_android.runOnAndroidUiThread([self] {
                        if (self)
                            self->go_edge_to_edge();
                    });
            },
            Qt::QueuedConnection);
    } else if (version == 10) {
        set_system_bars_bg_color();
        set_system_bars_fg_color();
    }
}

void AndroidWindow::go_edge_to_edge()
{
    trace("going edge-to-edge");
    m_android.setDecorFitsSystemWindows(false);
    // Without this the system may lay a translucent scrim behind the navigation buttons although
    // the bar's colour is transparent.
    m_android.setNavigationBarContrastEnforced(false);
    set_system_bars_bg_color();
    set_system_bars_fg_color();
    if (!m_insetsListenerSet) {
        QPointer<AndroidWindow> self(this);
        m_android.setOnApplyWindowInsetsListener([self](AndroidInsets insets) {
            if (self)
                self->on_window_insets(insets);
        });
        m_insetsListenerSet = true;
    }
    // Asks for a fresh pass of insets, so that a listener just set gets its first values without
    // waiting for a change.
    m_android.requestApplyInsets();
}

void AndroidWindow::set_system_bars_fg_color()
{
    if (get_android_version() < 10)
        return;
    trace("setting bars fg");
    // Read at the time of the call, so a later change of theme needs another call.
    const bool light = !m_darkTheme();
    QPointer<AndroidWindow> self(this);
    m_android.runOnAndroidUiThread([self, light] {
        if (self && !self->m_android.setAppearanceLightSystemBars(light))
            trace("set_bar_fg: no controller");
    });
}

void AndroidWindow::set_system_bars_bg_color()
{
    const double version = get_android_version();
    if (version < 10)
        return;
    trace("setting bars bg");
    const unsigned themeColor = m_darkTheme() ? kDarkBarColor : kLightBarColor;
    QPointer<AndroidWindow> self(this);
    m_android.runOnAndroidUiThread([self, version, themeColor] {
        if (!self)
            return;
        AndroidApi &android = self->m_android;
        // Caught inside the lambda: it may run after the caller has returned, when a handler there
        // could no longer catch it.
        try {
            if (version >= 15) {
                // Android keeps the status bar transparent by itself.
                android.setNavigationBarColor(AndroidApi::TRANSPARENT);
            } else if (version >= 11) {
                android.setStatusBarColor(AndroidApi::TRANSPARENT);
                android.setNavigationBarColor(AndroidApi::TRANSPARENT);
            } else if (version == 10) {
                android.setStatusBarColor(themeColor);
                android.setNavigationBarColor(themeColor);
            }
        } catch (const AndroidError &e) {
            traces("except in set bars bg color", e.what());
        }
    });
}

void AndroidWindow::on_window_insets(const AndroidInsets &insets)
{
    trace("window insets callback:", insets.left, insets.top, insets.right, insets.bottom);
    // The window's items live on the GUI thread; the listener runs on Android's.
    QPointer<AndroidWindow> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, insets] {
            if (self)
                self->applyInsets(insets);
        },
        Qt::QueuedConnection);
}

void AndroidWindow::applyInsets(const AndroidInsets &insets)
{
    m_surface.setRootPadding(QMargins(insets.left, insets.top, insets.right, insets.bottom));
    if (insets.left == 0 && insets.right == 0)
        return;
    // After the root has taken its new size.
    m_correctionInsets = insets;
    // Starting a running timer begins its wait anew, so several side insets in quick succession
    // end in one correction with the latest values.
    m_buttonCorrection.start();
}

double AndroidWindow::menuButtonX(double rootWidth, double buttonWidth, double dp, int left, int right)
{
    // A root 1000 wide, a button of 120, dp 2.5 and insets 60 and 0 give 1000 - (120 + 20) - 60 -
    // 0 = 800.
    return rootWidth - (buttonWidth + 8 * dp) - left - right;
}

QString AndroidWindow::toastText(const QString &pmsg)
{
    // Trimmed first, so a closing line feed does not make the last line empty; a message of the
    // lines Saved, A and B shows Saved and B. An empty message still splits into one empty item,
    // so first() has something to return.
    const QStringList lines = pmsg.trimmed().split(QLatin1Char('\n'));
    return lines.size() > 1 ? lines.first() + QLatin1Char('\n') + lines.last() : lines.first() + QLatin1Char('\n');
}

void AndroidWindow::show_toast(const QString &pmsg, bool longtime)
{
    m_android.showToast(toastText(pmsg), longtime);
}

} // namespace velmora
