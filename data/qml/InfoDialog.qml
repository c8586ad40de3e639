import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

ColumnLayout {
    id: dialog
    objectName: "InfoDialog"
    property var body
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
    Button {
        objectName: "infoclose"
        text: "Close"
        highlighted: true
        Layout.alignment: Qt.AlignRight
        Accessible.name: text
        Accessible.onPressAction: clicked()
        onClicked: dialog.body.trigger("oncancel")
    }
}
