import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora

Drawer {
    id: drawer
    property string iconFamily: ""
    edge: Qt.LeftEdge
    // Opened by the menu button only: a swipe from the window's edge is the month screen's.
    dragMargin: 0
    Overlay.modal: ModalDim {}

    // The screens own the open state; the drawer follows it and reports swipes.
    Connections {
        target: Screens
        function onDrawerOpenChanged() {
            if (Screens.drawerOpen && !drawer.opened) drawer.open()
            else if (!Screens.drawerOpen && (drawer.opened || drawer.visible)) drawer.close()
        }
    }
    // Screen readers announce the drawer itself: by what it is.
    Component.onCompleted: contentItem.parent.Accessible.name = "Menu"
    // Opened from the keyboard: the first entry takes the focus, shown, and Tab walks the rest.
    property bool openedByKeys: false
    focus: true
    onOpened: {
        Screens.drawerOpen = true
        const first = menulist.itemAtIndex(0)
        if (first) {
            // It may have the focus from the last opening, for the popup's own reason.
            const reason = openedByKeys ? Qt.TabFocusReason : Qt.OtherFocusReason
            first.forceActiveFocus(reason)
            first.focusReason = reason
        }
    }
    onClosed: Screens.drawerOpen = false

    background: Rectangle { color: Theme.menuBackground }

    ListView {
        id: menulist
        objectName: "menulist"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        header: Item {
            width: menulist.width
            height: 64
            Label {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                text: "Velmora"
                color: Theme.palette.foreground
                font.pixelSize: Theme.dynamic_font_size * 1.4
                font.bold: true
            }
        }
        model: DrawerMenu
        delegate: ItemDelegate {
            id: entry
            required property int index
            required property string itemId
            required property string caption
            required property string glyph
            required property string textColor
            required property string iconColor
            required property string selectedColor
            required property string bgColor
            required property bool selected
            readonly property bool marked: selected && selectedColor !== textColor

            objectName: itemId
            width: menulist.width
            height: Math.max(44, Theme.dynamic_font_size * 2.8)
            text: caption
            Accessible.name: caption
            Accessible.role: Accessible.MenuItem
            Accessible.onPressAction: clicked()
            onClicked: Screens.on_menu_item(itemId)
            // Tab, Shift+Tab, Down and Up walk the entries, round from the last to the first.
            Keys.onPressed: (event) => {
                const forward = event.key === Qt.Key_Down || event.key === Qt.Key_Tab
                if (!forward && event.key !== Qt.Key_Up && event.key !== Qt.Key_Backtab)
                    return
                const next = (index + (forward ? 1 : -1) + menulist.count) % menulist.count
                menulist.positionViewAtIndex(next, ListView.Contain)
                const item = menulist.itemAtIndex(next)
                if (item)
                    item.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                event.accepted = true
            }

            background: Rectangle {
                color: entry.bgColor
                Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    anchors.topMargin: 2
                    anchors.bottomMargin: 2
                    radius: 8
                    color: entry.marked ? entry.selectedColor : (entry.down ? Qt.rgba(0.5, 0.5, 0.5, 0.2) : "transparent")
                    opacity: entry.marked ? 0.45 : 1.0
                }
            }
            contentItem: RowLayout {
                spacing: 18
                Label {
                    text: entry.glyph
                    Accessible.ignored: true
                    font.family: drawer.iconFamily
                    font.pixelSize: 24
                    color: entry.iconColor
                    Layout.leftMargin: 12
                }
                Label {
                    text: entry.caption
                    Accessible.ignored: true   // the entry itself carries the caption
                    color: entry.textColor
                    font.pixelSize: Theme.dynamic_font_size
                    font.bold: entry.marked
                    elide: Label.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
    }
}
