import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

ColumnLayout {
    id: dialog
    objectName: "ConfirmDialog"
    property var body
    // The focus starts on Confirm, the main button, which Enter presses from anywhere else too;
    // but where Confirm deletes or discards, on Cancel, and Enter never reaches Confirm unless
    // the user moved the focus there.
    readonly property bool losesWork: body ? body.destructive : false
    readonly property Item defaultButton: losesWork ? confirmno : confirmyes
    readonly property Item firstFocus: losesWork ? confirmno : confirmyes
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
    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 8
        Button {
            id: confirmno
            objectName: "confirmno"
            text: dialog.body && dialog.body.noCaption ? dialog.body.noCaption : "Cancel"
            flat: true
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: dialog.body.trigger("onno")
        }
        Button {
            id: confirmother
            objectName: "confirmother"
            visible: text !== ""
            text: dialog.body ? dialog.body.otherCaption : ""
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: dialog.body.trigger("onother")
        }
        AccentButton {
            id: confirmyes
            objectName: "confirmyes"
            text: dialog.body && dialog.body.yesCaption ? dialog.body.yesCaption : "Confirm"
            onClicked: dialog.body.trigger("onyes")
        }
    }
}
