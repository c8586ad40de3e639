import QtQuick
import QtQuick.Controls
import Velmora

// A text field whose long press opens the paste bubble where the finger is. Whether bubbles
// and selection handles are offered is fixed when the field is made.
TextField {
    id: field
    readonly property bool bubblesEnabled: bubbleChoice === "Enabled"
    property string bubbleChoice: ""
    Component.onCompleted: bubbleChoice = App.editbubbles
    selectByMouse: bubblesEnabled
    font.pixelSize: Theme.dynamic_font_size
    placeholderTextColor: Theme.palette.secondaryText

    // The control's own press-and-hold: the bubble opens where the finger is.
    onPressAndHold: (event) => field.openBubble(Qt.point(event.x, event.y))
    function openBubble(pos) {
        if (!bubblesEnabled || selectionStart !== selectionEnd)
            return
        App.traceLine("TextInput bubble tweak")
        bubble.popup(field, pos.x, pos.y)
    }
    PasteBubbleMenu { id: bubble; target: field }
}
