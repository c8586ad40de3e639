import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

ColumnLayout {
    id: dialog
    objectName: "InfoDialog"
    property var body
    readonly property Item defaultButton: infoclose
    readonly property Item firstFocus: infoclose
    spacing: 12

    ScrollView {
        objectName: "infoscroll"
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
    AccentButton {
        id: infoclose
        objectName: "infoclose"
        text: "Close"
        Layout.alignment: Qt.AlignRight
        onClicked: dialog.body.trigger("oncancel")
    }
}
