// Where the application meets the Android platform layer: the storage of the platform, the
// window integration on the QML window, and the toasts. Off Android only the PC storage is made.
#pragma once

#include <QObject>
#include <functional>

class QQuickWindow;

namespace velmora {

class AndroidWindow;
class AndroidWindowSurface;
class AppSettings;
class HostShell;
class CalendarsStorage;
class PopupService;
struct CalendarTables;

// The storage for this platform: the Android one on Android, the PC one elsewhere.
[[nodiscard]] CalendarsStorage *makeCalendarsStorage(PopupService &popups, AppSettings &settings,
                                                     CalendarTables &tables, int maxbackups, QObject *parent);

// The layout's items that the window integration moves, in `window`; `parent` owns it.
[[nodiscard]] AndroidWindowSurface *makeQuickAndroidSurface(QQuickWindow *window, QObject *parent);

// On Android: the window integration for `window`, started (bars, edge to edge), with toasts
// routed to it and the host shell's folder view to the document picker; null elsewhere. `parent` owns it.
AndroidWindow *startAndroidWindow(QQuickWindow *window, PopupService &popups, HostShell &hostShell,
                                  std::function<bool()> darkTheme, QObject *parent);

} // namespace velmora
