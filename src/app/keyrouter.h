// The window's keys before any control sees them: Escape (and Android's Back) for whatever is
// open on top, Enter on a focused button, and the shortcuts. The layout's own popups (the field
// menus, the edit bubble, the date picker) tell the router when they show or hide, so that a
// key press never searches the window's items for them.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <Qt>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQuickWindow;

namespace velmora {

class KeyRouter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one router")

public:
    // What is open above the screens, and what the keys do there; the application hands in its own.
    struct Layers {
        std::function<bool()> chooserOpen;    // the folder chooser
        std::function<bool()> dialogsOpen;    // a popup of the popup stack
        std::function<bool()> drawerOpen;
        std::function<void()> closeDrawer;
        // Escape (or Back) that no menu took: true when used.
        std::function<bool(int key)> back;
        std::function<QString()> currentScreen;
        // Runs a drawer entry for a shortcut.
        std::function<void(const QString &menuId)> runMenuEntry;
    };

    explicit KeyRouter(Layers layers, QObject *parent = nullptr);

    // Sees the window's key presses first from now on.
    void watch(QQuickWindow *window);

    // A popup of the layout (not a dialog of the popup stack, not the drawer) shows or hides.
    Q_INVOKABLE void popupShown(QObject *popup, bool shown);
    [[nodiscard]] bool layoutPopupOpen() const;

    // A key press on the window: true when it was used here and goes no further.
    bool route(int key, Qt::KeyboardModifiers modifiers);
    // A key that reached no dialog, menu or chooser: the window's shortcuts. True when used.
    bool shortcut(int key, Qt::KeyboardModifiers modifiers);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Enter or Return on a focused button, menu entry or list row presses it, as Space does.
    bool pressFocusedButton(int key, Qt::KeyboardModifiers modifiers) const;

    Layers m_layers;
    QPointer<QQuickWindow> m_window;
    QList<QPointer<QObject>> m_shownPopups;
};

} // namespace velmora
