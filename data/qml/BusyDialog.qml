import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

ColumnLayout {
    id: dialog
    objectName: "BusyDialog"
    property var body
    spacing: 12

    Item {
        Layout.fillWidth: true
        Layout.preferredHeight: 96
        Image {
            id: busyimage
            objectName: "busyimage"
            anchors.centerIn: parent
            width: 80
            height: 80
            source: App.dataFolderUrl + "icons/velmora.gif"
            fillMode: Image.PreserveAspectFit
            smooth: true
            readonly property bool animating: dialog.body ? dialog.body.animating : false
            RotationAnimator on rotation {
                id: spin
                from: 0
                to: 360
                duration: 1600
                loops: Animation.Infinite
                running: busyimage.animating
            }
            // Finished: the image stands still, upright.
            onAnimatingChanged: if (!animating) rotation = 0
        }
    }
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
    Button {
        id: busyokay
        objectName: "busyokay"
        text: "Okay"
        highlighted: true
        enabled: dialog.body ? dialog.body.okayEnabled : false
        Layout.alignment: Qt.AlignRight
        Accessible.name: text
        Accessible.onPressAction: clicked()
        onClicked: dialog.body.trigger("onokay")
    }
}
