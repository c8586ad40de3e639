#include "androidhookup.h"

#include "calendar_storage/pcfolderaccess.h"
#include "calendar_storage/storage.h"
#include "common/common.h"
#include "dialogs/popupservice.h"
#include "dialogs/storagepresenter.h"
#include "platform/androidfolderaccess.h"
#include "platform/androidwindow.h"
#include "platform/hostshell.h"
#include "settings/settings.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

namespace velmora {

namespace {

// The layout's items that the insets move: the toolbar pads itself (its colour reaches under
// the status bar), the screens and the popups keep off the bars by their margins.
class QuickAndroidSurface : public QObject, public AndroidWindowSurface
{
public:
    QuickAndroidSurface(QQuickWindow *window, QObject *parent) : QObject(parent), m_window(window) {}

    // Android measures in device pixels, the layout in logical ones.
    void setRootPadding(const QMargins &padding) override
    {
        if (!m_window)
            return;
        const double ratio = dp();
        if (QObject *toolbar = m_window->findChild<QObject *>(QStringLiteral("toolbar"))) {
            toolbar->setProperty("leftPadding", padding.left() / ratio);
            toolbar->setProperty("topPadding", padding.top() / ratio);
            toolbar->setProperty("rightPadding", padding.right() / ratio);
        }
        for (const char *name : {"navscreenmgr", "popuphost"}) {
            if (QObject *item = m_window->findChild<QObject *>(QString::fromLatin1(name))) {
                QQmlProperty(item, QStringLiteral("anchors.leftMargin")).write(padding.left() / ratio);
                QQmlProperty(item, QStringLiteral("anchors.rightMargin")).write(padding.right() / ratio);
                QQmlProperty(item, QStringLiteral("anchors.bottomMargin")).write(padding.bottom() / ratio);
            }
        }
    }
    double rootWidth() const override { return m_window ? m_window->width() * dp() : 0; }
    double menuButtonWidth() const override
    {
        const QObject *button = m_window ? m_window->findChild<QObject *>(QStringLiteral("hbbutton")) : nullptr;
        return button ? button->property("width").toDouble() * dp() : 0;
    }
    // The toolbar's row lays the menu button out inside the toolbar's padding, so it is already
    // clear of a side inset; an x set here would be overridden by the row.
    void setMenuButtonX(double) override {}
    void closeNavDrawer() override
    {
        if (QObject *drawer = m_window ? m_window->findChild<QObject *>(QStringLiteral("nav_drawer")) : nullptr)
            QMetaObject::invokeMethod(drawer, "close");
    }
    double dp() const override { return m_window ? m_window->devicePixelRatio() : 1; }

private:
    QQuickWindow *m_window;
};

} // namespace

AndroidWindowSurface *makeQuickAndroidSurface(QQuickWindow *window, QObject *parent)
{
    return new QuickAndroidSurface(window, parent);
}

CalendarsStorage *makeCalendarsStorage(PopupService &popups, AppSettings &settings, CalendarTables &tables,
                                       int maxbackups, QObject *parent)
{
    std::unique_ptr<FolderAccess> access;
    if (AndroidApi *android = platform().RunningOnAndroid ? hostAndroidApi() : nullptr)
        access = std::make_unique<AndroidFolderAccess>(*android);
    else
        access = std::make_unique<PcFolderAccess>();
    auto *storage = new CalendarsStorage(std::move(access), settings, tables, maxbackups, parent);
    // What the storage reports is told with the popups for as long as the storage lives.
    new StoragePresenter(*storage, popups, storage);
    return storage;
}

AndroidWindow *startAndroidWindow(QQuickWindow *window, PopupService &popups, HostShell &hostShell,
                                  std::function<bool()> darkTheme, QObject *parent)
{
    AndroidApi *android = platform().RunningOnAndroid ? hostAndroidApi() : nullptr;
    if (!android || !window)
        return nullptr;
    auto *surface = new QuickAndroidSurface(window, parent);
    auto *androidWindow = new AndroidWindow(*android, *surface, std::move(darkTheme), surface);
    hostShell.android = android;
    popups.toastShower = [androidWindow](const QString &pmsg, bool longtime) { androidWindow->show_toast(pmsg, longtime); };
    androidWindow->start();
    return androidWindow;
}

} // namespace velmora
