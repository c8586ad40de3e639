// The Android window: system bars in the theme's colours, edge-to-edge drawing with the root
// padded by the bars' insets, toasts, and the Android release. Written against AndroidApi, so
// the rules run anywhere; on other platforms nothing makes one.
#pragma once

#include "common/common.h"
#include "platform/androidapi.h"

#include <QMargins>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace velmora {

// The key the closing logic sees: Android's Back button and Back gesture reach Qt as Key_Back
// and act as Escape there; elsewhere a Back key (a browser key on some keyboards) stays itself.
[[nodiscard]] int backButtonKey(int qtKey, const PlatformFlags &flags);

// What the window integration moves in the program's own window.
class AndroidWindowSurface
{
public:
    virtual ~AndroidWindowSurface() = default;
    // Keeps the content off the system bars.
    virtual void setRootPadding(const QMargins &padding) = 0;
    [[nodiscard]] virtual double rootWidth() const = 0;
    [[nodiscard]] virtual double menuButtonWidth() const = 0;
    virtual void setMenuButtonX(double x) = 0;
    virtual void closeNavDrawer() = 0;
    // Pixels per density-independent pixel.
    [[nodiscard]] virtual double dp() const = 0;
};

class AndroidWindow : public QObject
{
    Q_OBJECT

public:
    // Theme background colours of the bars on Android 10: the Dark and Light window backgrounds.
    static constexpr unsigned kDarkBarColor = AndroidApi::rgb(18, 18, 18);
    static constexpr unsigned kLightBarColor = AndroidApi::rgb(250, 250, 250);
    // How long the menu-button correction waits for the root to take its new size.
    static constexpr int kMenuButtonCorrectionDelayMs = 250;

    // `darkTheme` tells the current theme whenever the bars are painted.
    AndroidWindow(AndroidApi &android, AndroidWindowSurface &surface, std::function<bool()> darkTheme,
                  QObject *parent = nullptr);

    // The release as a number (8.1, 10, 14), read once per run.
    double get_android_version();
    // "8.1.0" -> 8.1, "14" -> 14; a release that is no number (a preview) is taken from the
    // API level instead.
    [[nodiscard]] static double versionFromRelease(const QString &release, int sdkInt);

    // At start: Android 10 paints the bars; 11 and later go edge to edge at the next turn of the
    // event loop; older versions keep the bars as the package's window style leaves them.
    void start();
    // Content under the bars, the bars' colours, and the insets listener that pads the root.
    void go_edge_to_edge();
    // Bar icons dark in the Light theme, light in the Dark one (Android 10 on).
    void set_system_bars_fg_color();
    // Bar backgrounds by version: transparent from 11 on, the theme's background on 10.
    void set_system_bars_bg_color();
    // The insets listener's work: called on the Android UI thread, applied on this object's.
    void on_window_insets(const AndroidInsets &insets);

    // The menu button's x with the root `rootWidth` wide and side insets `left` and `right`.
    [[nodiscard]] static double menuButtonX(double rootWidth, double buttonWidth, double dp, int left, int right);

    // The text a toast shows for a message: its first line and, when it has more, its last.
    [[nodiscard]] static QString toastText(const QString &pmsg);
    void show_toast(const QString &pmsg, bool longtime = false);

    [[nodiscard]] bool edgeToEdge() const { return m_insetsListenerSet; }

private:
    void applyInsets(const AndroidInsets &insets);

    AndroidApi &m_android;
    AndroidWindowSurface &m_surface;
    std::function<bool()> m_darkTheme;
    std::optional<double> cache_android_version;
    // The listener the platform calls; set once for the whole run.
    bool m_insetsListenerSet = false;
    // The menu-button correction waiting for the root's new size; later insets replace it.
    QTimer m_buttonCorrection;
    AndroidInsets m_correctionInsets;
};

} // namespace velmora
