import QtQuick
import QtQuick.Controls
import Velmora

// The multi-line version: the bubble opens at the touch, also in a scrolled note.
TextArea {
    id: area
    readonly property bool bubblesEnabled: bubbleChoice === "Enabled"
    property string bubbleChoice: ""
    Component.onCompleted: bubbleChoice = App.editbubbles
    selectByMouse: bubblesEnabled
    wrapMode: TextEdit.Wrap
    font.pixelSize: Theme.dynamic_font_size
    placeholderTextColor: Theme.palette.secondaryText

    // The control's own press-and-hold: the bubble opens where the finger is.
    onPressAndHold: (event) => area.openBubble(Qt.point(event.x, event.y))
    function openBubble(pos) {
        if (!bubblesEnabled || selectionStart !== selectionEnd)
            return
        App.traceLine("TextInput bubble tweak")
        bubble.popup(area, pos.x, pos.y)
    }
    PasteBubbleMenu { id: bubble; target: area }

    // Tab and Shift+Tab move on to the next or previous control, as everywhere else; Ctrl+Tab
    // types a tab character (the Help text says so).
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Tab && (event.modifiers & Qt.ControlModifier)) {
            area.remove(area.selectionStart, area.selectionEnd)
            area.insert(area.cursorPosition, "\t")
            event.accepted = true
        } else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
            const next = area.nextItemInFocusChain(event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier))
            if (next)
                next.forceActiveFocus(event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier) ? Qt.TabFocusReason : Qt.BacktabFocusReason)
            event.accepted = true
        }
    }
}
