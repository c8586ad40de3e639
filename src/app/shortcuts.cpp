/*
 * Looks up a pressed key and its modifiers in a fixed table and hands back a copy of the matching
 * entry; running the action is left to the caller.
 */
#include "shortcuts.h"

#include <array>

namespace velmora {

namespace {

constexpr std::array<WindowShortcut, 9> shortcuts{{
    {Qt::Key_PageUp, Qt::NoModifier, "priormo", true},
    {Qt::Key_PageDown, Qt::NoModifier, "nextmo", true},
    {Qt::Key_PageUp, Qt::ShiftModifier, "prioryr", true},
    {Qt::Key_PageDown, Qt::ShiftModifier, "nextyr", true},
    {Qt::Key_Home, Qt::NoModifier, "today", true},
    {Qt::Key_S, Qt::ControlModifier, "save", false},
    {Qt::Key_F, Qt::ControlModifier, "search", false},
    {Qt::Key_G, Qt::ControlModifier, "goto", false},
    {Qt::Key_F1, Qt::NoModifier, "help", false},
}};

} // namespace

std::optional<WindowShortcut> windowShortcut(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad's Page Up also carries KeypadModifier, which would defeat the exact comparison
    // below. Other modifiers still count: Ctrl+Shift+S matches nothing.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    for (const WindowShortcut &shortcut : shortcuts)
        if (shortcut.key == key && shortcut.modifiers == mods)
            return shortcut;
    return std::nullopt;
}

} // namespace velmora
