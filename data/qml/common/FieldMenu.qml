import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora

// The drop-down list of a read-only field (calendar, category). Names are plain text in the
// normal text colour; an entry with a colour shows it as a swatch beside its name. The list
// opens under its field, or above it when there is more room there (MenuGeometry decides),
// inside the window and clear of the dialog's buttons, and scrolls within itself by wheel,
// drag and keys. It opens scrolled to the field's value, which is marked. The pinned entry
// ("(none)") stays below the list, in reach without scrolling.
Popup {
    id: menu
    // While it shows, the keys are its own (the window passes on only Enter on a focused button).
    onVisibleChanged: WindowKeys.popupShown(menu, visible)
    property Item field: parent
    // [{name, color}], colour optional (an "#aarrggbb" text).
    property var entries: []
    property var pinned: null
    property string itemPrefix: ""
    // The field's value: the entry of that name is marked and has the focus when the list opens.
    property string current: ""
    // What the list must leave uncovered (a dialog's buttons).
    property Item keepClearOf: null
    signal picked(string name)

    readonly property real rowHeight: Math.max(40, Theme.dynamic_font_size * 2.6)
    readonly property real edgeMargin: 8
    // Where openUnderField put the list, in the field's coordinates.
    property real placedY: 0
    property real placedHeight: 0
    property bool openedAbove: false
    readonly property int currentRow: {
        for (let i = 0; i < entries.length; ++i)
            if (entries[i].name === current)
                return i
        return pinned !== null && pinned.name === current ? entries.length : -1
    }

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
            if (entry) {
                entry.forceActiveFocus(reason)
                entry.focusReason = reason
            }
        } else {
            pinnedEntry.item.forceActiveFocus(reason)
            pinnedEntry.item.focusReason = reason
        }
    }

    function openUnderField() {
        const top = field.mapToItem(null, 0, 0).y
        const windowHeight = field.Window.height || 0
        let limitBottom = windowHeight - edgeMargin
        if (keepClearOf && keepClearOf.visible)
            limitBottom = Math.min(limitBottom, keepClearOf.mapToItem(null, 0, 0).y - 4)
        const rows = entries.length + (pinned !== null ? 1 : 0)
        const extra = topPadding + bottomPadding + (pinned !== null ? separator.implicitHeight : 0)
        const place = MenuGeometry.place(top, top + field.height, edgeMargin, limitBottom, rowHeight, rows, extra)
        placedY = place.y - top
        placedHeight = place.height
        openedAbove = place.above
        open()
    }

    modal: true
    dim: false
    // Above the dialog it opens from, which stacks by its place on the popup stack.
    z: 1000
    // A modal dialog keeps wheel turns from every popup outside it, this list too: while the
    // list is open, the relay hands them to it.
    onAboutToShow: WheelRelay.add(list)
    onClosed: WheelRelay.remove(list)
    // Keys go to the menu while it is open, starting on the field's value (else the first entry).
    focus: true
    onOpened: {
        if (currentRow >= 0 && currentRow < list.count)
            list.positionViewAtIndex(currentRow, ListView.Center)
        focusRow(currentRow >= 0 ? currentRow : 0, true)
    }
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: 0
    y: placedY
    width: field ? Math.max(field.width, 220) : 220
    margins: edgeMargin
    padding: 0
    topPadding: 4
    bottomPadding: 4
    height: placedHeight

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
        // Down, Up, Tab and Shift+Tab walk the entries, round from the last to the first; Page
        // Down and Page Up a list's height at a time, Home and End to the ends.
        property int rowIndex: -1
        readonly property bool isCurrent: entryData.name === menu.current
        highlighted: isCurrent
        Accessible.checkable: true
        Accessible.checked: isCurrent
        Keys.onPressed: (event) => {
            const row = rowIndex >= 0 ? rowIndex : list.count
            const last = list.count + (pinnedEntry.item ? 1 : 0) - 1
            const page = Math.max(1, Math.floor(list.height / menu.rowHeight) - 1)
            let to = -1
            if (event.key === Qt.Key_PageDown)
                to = Math.min(last, row + page)
            else if (event.key === Qt.Key_PageUp)
                to = Math.max(0, row - page)
            else if (event.key === Qt.Key_Home)
                to = 0
            else if (event.key === Qt.Key_End)
                to = last
            if (to >= 0) {
                menu.focusRow(to, to >= row)
                event.accepted = true
                return
            }
            const forward = event.key === Qt.Key_Down || event.key === Qt.Key_Tab
            if (!forward && event.key !== Qt.Key_Up && event.key !== Qt.Key_Backtab)
                return
            menu.focusRow(row + (forward ? 1 : -1), forward)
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
                border.color: Theme.palette.markOutline
            }
            Label {
                text: entry.entryData.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: Theme.dynamic_font_size
                color: entry.Material.foreground
                font.bold: entry.isCurrent
                Layout.fillWidth: true
                Accessible.ignored: true
            }
            // The field's value.
            Label {
                objectName: "currentmark"
                visible: entry.isCurrent
                text: "\u2713"
                font.pixelSize: Theme.dynamic_font_size
                color: entry.Material.foreground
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
            id: separator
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
