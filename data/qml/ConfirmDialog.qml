import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

ColumnLayout {
    id: dialog
    objectName: "ConfirmDialog"
    property var body
    // The focus starts on Confirm, the main button, which Enter presses from anywhere else too.
    readonly property Item defaultButton: confirmyes
    readonly property Item firstFocus: confirmyes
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
            objectName: "confirmno"
            text: dialog.body && dialog.body.noCaption ? dialog.body.noCaption : "Cancel"
            flat: true
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: dialog.body.trigger("onno")
        }
        AccentButton {
            id: confirmyes
            objectName: "confirmyes"
            text: dialog.body && dialog.body.yesCaption ? dialog.body.yesCaption : "Confirm"
            onClicked: dialog.body.trigger("onyes")
        }
    }
}
