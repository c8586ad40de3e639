import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora

// Edit Event, Add Event and Paste Event: the same fields, different buttons.
ColumnLayout {
    id: dialog
    objectName: "EventDialog"
    property var body
    // Enter in a one-line field presses Update or Create; in the note it starts a new line.
    readonly property Item defaultButton: mainbutton
    readonly property Item firstFocus: summary
    readonly property bool isEdit: body ? body.isEdit : false
    spacing: 8

    // The keys that open a read-only field's menu: Space, Alt+Down or Down, as a combo box's.
    function opensMenu(event) {
        return event.key === Qt.Key_Space || event.key === Qt.Key_Down
    }

    Label {
        id: date
        objectName: "date"
        text: dialog.body ? dialog.body.date : ""
        font.pixelSize: Theme.dynamic_font_size * 1.1
        font.bold: true
        Accessible.name: "Date " + text
    }

    // How an occurrence's event repeats: read-only, named by its own words.
    Label {
        id: repeats
        objectName: text
        visible: text !== ""
        text: dialog.body && dialog.body.repeatText ? dialog.body.repeatText : ""
        font.pixelSize: Theme.dynamic_font_size * 0.9
        color: Theme.palette.secondaryText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ScrollView {
        id: inputsbox
        objectName: "inputsbox"
        Accessible.name: "Event fields"
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        clip: true

        ColumnLayout {
            width: inputsbox.availableWidth
            spacing: 6

            Label {
                text: "Title"
                font.pixelSize: Theme.dynamic_font_size * 0.8
                color: Theme.palette.secondaryText
                Layout.topMargin: 4
            }
            PasteBubbleTextField {
                id: summary
                objectName: "summary"
                Layout.fillWidth: true
                placeholderText: "Title"
                Accessible.name: "Title"
                text: dialog.body ? dialog.body.summary : ""
                onTextEdited: dialog.body.summary = text
            }
            Label {
                text: "Note"
                font.pixelSize: Theme.dynamic_font_size * 0.8
                color: Theme.palette.secondaryText
                Layout.topMargin: 4
            }
            PasteBubbleTextArea {
                id: description
                objectName: "description"
                Layout.fillWidth: true
                Layout.minimumHeight: Theme.dynamic_font_size * 6
                placeholderText: "Note"
                Accessible.name: "Note"
                text: dialog.body ? dialog.body.description : ""
                onTextChanged: if (dialog.body && dialog.body.description !== text) dialog.body.description = text
                onActiveFocusChanged: if (dialog.body) dialog.body.on_note_focus(activeFocus)
            }
            Label {
                text: "Calendar"
                font.pixelSize: Theme.dynamic_font_size * 0.8
                color: Theme.palette.secondaryText
                Layout.topMargin: 4
            }
            TextField {
                id: calendar
                objectName: "calendar"
                Layout.fillWidth: true
                placeholderText: "Calendar"
                readOnly: true
                activeFocusOnPress: false
                font.pixelSize: Theme.dynamic_font_size
                placeholderTextColor: Theme.palette.secondaryText
                text: dialog.body ? dialog.body.calendar : ""
                Accessible.name: "Calendar"
                Accessible.role: Accessible.ComboBox
                // Chosen from the menu only: not announced as a field to type in.
                Accessible.editable: false
                Accessible.readOnly: true
                Accessible.onPressAction: openMenu()
                function openMenu() { if (!dialog.isEdit) calendarMenu.openUnderField() }
                TapHandler { onTapped: calendar.openMenu() }
                Keys.onPressed: (event) => { event.accepted = dialog.opensMenu(event) && (openMenu(), true) }
                Label {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !dialog.isEdit
                    text: "\u25be"
                    color: Theme.palette.secondaryText
                    Accessible.ignored: true
                }
                FieldMenu {
                    id: calendarMenu
                    objectName: "calendarmenu"
                    itemPrefix: "calendaritem_"
                    current: calendar.text
                    keepClearOf: buttons
                    entries: dialog.body && !dialog.isEdit ? dialog.body.calendarMenuItems().map(name => ({"name": name})) : []
                    onPicked: (name) => dialog.body.on_calendar_menu_tap(name)
                }
            }
            Label {
                text: "Category"
                font.pixelSize: Theme.dynamic_font_size * 0.8
                color: Theme.palette.secondaryText
                Layout.topMargin: 4
            }
            TextField {
                id: category
                objectName: "category"
                Layout.fillWidth: true
                placeholderText: "Category"
                readOnly: true
                activeFocusOnPress: false
                font.pixelSize: Theme.dynamic_font_size
                placeholderTextColor: Theme.palette.secondaryText
                text: dialog.body ? dialog.body.category : ""
                leftPadding: 22
                Accessible.name: "Category"
                Accessible.role: Accessible.ComboBox
                Accessible.editable: false
                Accessible.readOnly: true
                Accessible.onPressAction: openMenu()
                function openMenu() { categoryMenu.openUnderField() }
                TapHandler { onTapped: category.openMenu() }
                Keys.onPressed: (event) => { event.accepted = dialog.opensMenu(event) && (openMenu(), true) }
                Rectangle {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    radius: 7
                    color: dialog.body ? dialog.body.categoryColor : "transparent"
                    border.width: 1
                    border.color: Theme.palette.markOutline
                }
                Label {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u25be"
                    color: Theme.palette.secondaryText
                    Accessible.ignored: true
                }
                FieldMenu {
                    id: categoryMenu
                    objectName: "categorymenu"
                    itemPrefix: "categoryitem_"
                    current: category.text === "" ? "(none)" : category.text
                    keepClearOf: buttons
                    readonly property var items: dialog.body ? dialog.body.categoryMenuItems() : []
                    entries: items.slice(0, -1)
                    pinned: items.length > 0 ? items[items.length - 1] : null
                    onPicked: (name) => dialog.body.on_category_menu_tap(name)
                }
            }
            // Room to scroll the note above the on-screen keyboard on phones.
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: dialog.body && dialog.body.notePadding ? Math.max(0, dialog.Window.height / 2 - buttons.height) : 0
            }
        }
    }

    RowLayout {
        id: buttons
        objectName: "buttons"
        Layout.alignment: Qt.AlignRight
        spacing: 6
        Button {
            objectName: "copy"
            visible: dialog.isEdit
            text: "Copy"
            flat: true
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: dialog.body.on_event_copy()
        }
        Button {
            objectName: "delete"
            visible: dialog.isEdit
            text: "Delete"
            flat: true
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: dialog.body.on_event_delete()
        }
        Button {
            objectName: "cancel"
            text: "Cancel"
            flat: true
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: dialog.body.on_event_cancel()
        }
        AccentButton {
            id: mainbutton
            objectName: dialog.isEdit ? "update" : "create"
            text: dialog.isEdit ? "Update" : "Create"
            onClicked: dialog.isEdit ? dialog.body.on_event_update() : dialog.body.on_event_create()
        }
    }
}
