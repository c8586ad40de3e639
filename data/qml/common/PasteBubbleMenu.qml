import QtQuick
import QtQuick.Controls
import Velmora

// The small edit bubble of our text fields: Cut, Copy, Paste and Select All.
Menu {
    id: bubble
    // While it shows, the keys are its own (the window passes on only Enter on a focused button).
    onVisibleChanged: WindowKeys.popupShown(bubble, visible)
    property var target: null
    objectName: "editbubble"
    // Popups are not in the item tree; tests find the bubble by its list.
    Component.onCompleted: contentItem.objectName = "editbubble"
    MenuItem {
        text: "Cut"
        enabled: bubble.target && !bubble.target.readOnly && bubble.target.selectedText.length > 0
        onTriggered: bubble.target.cut()
    }
    MenuItem {
        text: "Copy"
        enabled: bubble.target && bubble.target.selectedText.length > 0
        onTriggered: bubble.target.copy()
    }
    MenuItem {
        objectName: "bubblepaste"
        text: "Paste"
        enabled: bubble.target && !bubble.target.readOnly && bubble.target.canPaste
        onTriggered: bubble.target.paste()
    }
    MenuItem {
        text: "Select All"
        enabled: bubble.target && bubble.target.length > 0
        onTriggered: bubble.target.selectAll()
    }
}
