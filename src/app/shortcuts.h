// The window's keyboard shortcuts: which key does what. The application runs them only while
// no dialog, menu, drawer or folder chooser is open; those take every key themselves.
#pragma once

#include <QString>
#include <Qt>
#include <optional>

namespace velmora {

struct WindowShortcut {
    int key;
    Qt::KeyboardModifiers modifiers;
    // The menu entry whose action the key runs.
    const char *menuId;
    // Page Up and Home also move in text: they act on the Month screen only.
    bool monthScreenOnly;
};

// The shortcut of a key with its modifiers (the keypad flag ignored), or nothing.
[[nodiscard]] std::optional<WindowShortcut> windowShortcut(int key, Qt::KeyboardModifiers modifiers);

} // namespace velmora
