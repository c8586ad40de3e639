/*
 * Filters one window's key presses through a chain that stops at the first taker. With a layout
 * popup open and no chooser, only a focused button is tried; otherwise the drawer's Escape, the
 * back callback, a focused button and last the shortcuts. True swallows the event, and false lets
 * it go on to the window. The tracked popups and the layer callbacks decide how far a key gets.
 */
#include "keyrouter.h"

#include "app/shortcuts.h"
#include "common/common.h"
#include "platform/androidwindow.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <utility>

namespace velmora {

KeyRouter::KeyRouter(Layers layers, QObject *parent) : QObject(parent), m_layers(std::move(layers)) {}

void KeyRouter::watch(QQuickWindow *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

void KeyRouter::popupShown(QObject *popup, bool shown)
{
    // Removing the popup before adding it keeps one entry however often it is shown, so a single
    // hide is enough. Popups destroyed without a hide are dropped here too.
    m_shownPopups.removeIf([popup](const QPointer<QObject> &p) { return !p || p == popup; });
    if (shown && popup)
        m_shownPopups.append(popup);
}

bool KeyRouter::layoutPopupOpen() const
{
    return std::any_of(m_shownPopups.cbegin(), m_shownPopups.cend(), [](const QPointer<QObject> &p) { return !p.isNull(); });
}

bool KeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (route(keyEvent->key(), keyEvent->modifiers()))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

bool KeyRouter::route(int key, Qt::KeyboardModifiers modifiers)
{
    const bool chooserOpen = m_layers.chooserOpen();
    // A popup of the layout itself (a drop-down or edit-bubble menu, the date picker) takes its
    // own Escape and closes; the dialogs under it stay.
    if (!chooserOpen && layoutPopupOpen())
        return pressFocusedButton(key, modifiers);
    // Android's Back acts as Escape.
    const int escapeOrKey = backButtonKey(key, platform());
    // The drawer is a popup too: Escape closes it, and the keys stay with it.
    if (m_layers.drawerOpen() && !chooserOpen && escapeOrKey == Qt::Key_Escape) {
        m_layers.closeDrawer();
        return true;
    }
    if (m_layers.back(escapeOrKey))
        return true;
    if (pressFocusedButton(key, modifiers))
        return true;
    return shortcut(key, modifiers);
}

bool KeyRouter::shortcut(int key, Qt::KeyboardModifiers modifiers)
{
    // Keys reach only what is open above the screens.
    if (m_layers.chooserOpen() || m_layers.dialogsOpen() || m_layers.drawerOpen() || layoutPopupOpen())
        return false;
    const std::optional<WindowShortcut> found = windowShortcut(key, modifiers);
    // A month-only shortcut refused on another screen returns false, so the key still goes on to
    // the window.
    if (!found || (found->monthScreenOnly && m_layers.currentScreen() != QLatin1String("month")))
        return false;
    trace("shortcut", found->menuId);
    m_layers.runMenuEntry(QString::fromLatin1(found->menuId));
    return true;
}

bool KeyRouter::pressFocusedButton(int key, Qt::KeyboardModifiers modifiers) const
{
    // Keypad Enter carries KeypadModifier, so that bit is masked out; Ctrl+Enter still fails the
    // test and goes on.
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || (modifiers & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QQuickItem *focused = m_window ? m_window->activeFocusItem() : nullptr;
    if (!focused || !focused->inherits("QQuickAbstractButton") || !focused->isEnabled() || !focused->isVisible())
        return false;
    trace("key press on", focused->objectName());
    // Emits the button's signal by name, without a press or release. In the same thread, its
    // handlers have run before this returns.
    QMetaObject::invokeMethod(focused, "clicked");
    return true;
}

} // namespace velmora
