import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

ColumnLayout {
    id: dialog
    objectName: "NewCalendarDialog"
    property var body
    readonly property Item defaultButton: newcaladd
    readonly property Item firstFocus: newcalname
    spacing: 12

    ScrollView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        MarkupLabel {
            objectName: "message"
            width: parent ? parent.width : 0
            markup: dialog.body ? dialog.body.message : ""
        }
    }
    TextField {
        id: newcalname
        objectName: "newcalname"
        Layout.fillWidth: true
        placeholderText: "Calendar name"
        placeholderTextColor: Theme.palette.secondaryText
        Accessible.name: "New calendar name"
        text: dialog.body ? dialog.body.inputText : ""
        onTextEdited: if (dialog.body) dialog.body.inputText = text
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 8
        Button {
            objectName: "newcalcancel"
            text: "Cancel"
            flat: true
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: dialog.body.trigger("oncancel")
        }
        AccentButton {
            id: newcaladd
            objectName: "newcaladd"
            text: "Add"
            onClicked: dialog.body.trigger("onadd")
        }
    }
}
