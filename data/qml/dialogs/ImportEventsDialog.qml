import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora

// Import Events: what the file holds (date and title, the first twenty), the calendar to put it
// in, Import and Cancel.
ColumnLayout {
    id: dialog
    objectName: "ImportEventsDialog"
    property var body
    readonly property Item defaultButton: importbutton
    readonly property Item firstFocus: calendar
    spacing: 8

    function opensMenu(event) {
        return event.key === Qt.Key_Space || event.key === Qt.Key_Down
    }

    Label {
        objectName: "importfile"
        text: dialog.body ? dialog.body.fileName : ""
        textFormat: Text.PlainText
        font.pixelSize: Theme.dynamic_font_size * 1.1
        font.bold: true
        elide: Text.ElideMiddle
        Layout.fillWidth: true
        Accessible.name: text
    }
    ScrollView {
        id: listbox
        objectName: "importlist"
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        clip: true
        Accessible.name: "Events"
        Column {
            width: listbox.availableWidth
            spacing: 4
            Repeater {
                id: eventsRepeater
                model: dialog.body ? dialog.body.events : []
                delegate: RowLayout {
                    required property var modelData
                    required property int index
                    objectName: "importevent_" + index
                    width: parent ? parent.width : 0
                    spacing: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.text
                    Label {
                        text: modelData.date
                        textFormat: Text.PlainText
                        color: Theme.palette.secondaryText
                        font.pixelSize: Theme.dynamic_font_size
                        Layout.preferredWidth: Theme.dynamic_font_size * 7
                        Accessible.ignored: true
                    }
                    Label {
                        text: modelData.title
                        textFormat: Text.PlainText
                        color: Theme.palette.foreground
                        font.pixelSize: Theme.dynamic_font_size
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                        Accessible.ignored: true
                    }
                }
            }
            Label {
                objectName: "importmore"
                visible: text !== ""
                text: dialog.body ? dialog.body.moreText : ""
                textFormat: Text.PlainText
                color: Theme.palette.secondaryText
                font.pixelSize: Theme.dynamic_font_size
                Accessible.name: text
            }
        }
    }
    Label {
        text: "Calendar"
        font.pixelSize: Theme.dynamic_font_size * 0.8
        color: Theme.palette.secondaryText
        Layout.topMargin: 4
        Accessible.ignored: true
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
        Accessible.editable: false
        Accessible.readOnly: true
        Accessible.onPressAction: openMenu()
        function openMenu() { calendarMenu.openUnderField() }
        TapHandler { onTapped: calendar.openMenu() }
        Keys.onPressed: (event) => { event.accepted = dialog.opensMenu(event) && (openMenu(), true) }
        Label {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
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
            entries: dialog.body ? dialog.body.calendarMenuItems().map(name => ({"name": name})) : []
            onPicked: (name) => dialog.body.on_calendar_menu_tap(name)
        }
    }
    RowLayout {
        id: buttons
        Layout.alignment: Qt.AlignRight
        spacing: 8
        Button {
            objectName: "importcancel"
            text: "Cancel"
            flat: true
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: dialog.body.on_cancel()
        }
        AccentButton {
            id: importbutton
            objectName: "import"
            text: "Import"
            onClicked: dialog.body.on_import()
        }
    }
}
