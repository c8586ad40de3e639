import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora

// The drop-down list of a read-only field (calendar, category). Names are plain text in the
// normal text colour; an entry with a colour shows it as a swatch beside its name. The list
// opens under its field, fits inside the window and scrolls within itself; the pinned entry
// ("(none)") stays below the list, in reach without scrolling.
Popup {
    id: menu
    property Item field: parent
    // [{name, color}], colour optional (an "#aarrggbb" text).
    property var entries: []
    property var pinned: null
    property string itemPrefix: ""
    signal picked(string name)

    // Room between the field's lower edge and the window's.
    property real roomBelow: 0
    readonly property real rowHeight: Math.max(40, App.dynamic_font_size * 2.6)
    readonly property real edgeMargin: 8

    // Gives row `row` (the pinned entry after the list's rows) the focus, in view.
    function focusRow(row, forward) {
        const rows = list.count + (pinnedEntry.item ? 1 : 0)
        if (rows === 0)
            return
        const wrapped = (row + rows) % rows
        const reason = forward ? Qt.TabFocusReason : Qt.BacktabFocusReason
        if (wrapped < list.count) {
            list.positionViewAtIndex(wrapped, ListView.Contain)
            const entry = list.itemAtIndex(wrapped)
            if (entry)
                entry.forceActiveFocus(reason)
        } else {
            pinnedEntry.item.forceActiveFocus(reason)
        }
    }

    function openUnderField() {
        const bottom = field.mapToItem(null, 0, field.height).y
        roomBelow = Math.max(0, (field.Window.height || 0) - bottom - edgeMargin)
        open()
    }

    modal: true
    dim: false
    // Keys go to the menu while it is open, starting on its first entry.
    focus: true
    // (No scrolling here: the list opens at its top.)
    onOpened: {
        const first = list.count > 0 ? list.itemAtIndex(0) : pinnedEntry.item
        if (first)
            first.forceActiveFocus(Qt.TabFocusReason)
    }
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: 0
    y: field ? field.height : 0
    width: field ? Math.max(field.width, 220) : 220
    margins: edgeMargin
    padding: 0
    topPadding: 4
    bottomPadding: 4
    // At least the pinned entry and two rows, else all of it if it fits below the field.
    height: Math.max(Math.min(implicitHeight, roomBelow), rowHeight * ((pinned ? 1 : 0) + 2) + topPadding + bottomPadding)

    component Entry: ItemDelegate {
        id: entry
        required property var entryData
        objectName: menu.itemPrefix + entryData.name
        height: menu.rowHeight
        text: entryData.name
        Accessible.name: entryData.name
        Accessible.role: Accessible.MenuItem
        Accessible.onPressAction: clicked()
        onClicked: {
            menu.close()
            menu.picked(entryData.name)
        }
        // Down, Up, Tab and Shift+Tab walk the entries, round from the last to the first.
        property int rowIndex: -1
        Keys.onPressed: (event) => {
            const forward = event.key === Qt.Key_Down || event.key === Qt.Key_Tab
            if (!forward && event.key !== Qt.Key_Up && event.key !== Qt.Key_Backtab)
                return
            menu.focusRow((rowIndex >= 0 ? rowIndex : list.count) + (forward ? 1 : -1), forward)
            event.accepted = true
        }
        contentItem: RowLayout {
            spacing: 12
            Rectangle {
                objectName: "swatch"
                visible: entry.entryData.color !== undefined
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                radius: 9
                color: entry.entryData.color !== undefined ? entry.entryData.color : "transparent"
                // Outlined, so black shows on the Dark theme and white on the Light one.
                border.width: 1
                border.color: App.palette.markOutline
            }
            Label {
                text: entry.entryData.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: App.dynamic_font_size
                color: entry.Material.foreground
                Layout.fillWidth: true
                Accessible.ignored: true
            }
        }
    }

    // Screen readers announce the popup itself: by the name of its field.
    Component.onCompleted: contentItem.parent.Accessible.name = Qt.binding(() => field ? field.Accessible.name : "")

    contentItem: ColumnLayout {
        spacing: 0
        ListView {
            id: list
            objectName: menu.objectName + "list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: contentHeight
            clip: true
            model: menu.entries
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}
            delegate: Entry {
                required property var modelData
                required property int index
                entryData: modelData
                rowIndex: index
                width: list.width
            }
        }
        MenuSeparator {
            visible: menu.pinned !== null
            Layout.fillWidth: true
            topPadding: 2
            bottomPadding: 2
        }
        Loader {
            id: pinnedEntry
            active: menu.pinned !== null
            visible: active
            Layout.fillWidth: true
            sourceComponent: Entry {
                entryData: menu.pinned
            }
        }
    }
}
