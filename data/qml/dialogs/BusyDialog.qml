import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

ColumnLayout {
    id: dialog
    objectName: "BusyDialog"
    property var body
    readonly property Item defaultButton: busyokay
    readonly property Item firstFocus: busyokay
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
            Accessible.ignored: true
            // Animated on this thread: a render-thread animator writes its last angle back after
            // it stops, which left the finished image tilted.
            NumberAnimation on rotation {
                id: spin
                from: 0
                to: 360
                duration: 1600
                loops: Animation.Infinite
                running: busyimage.animating
                // Finished: the image stands still, upright.
                onStopped: busyimage.rotation = 0
            }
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
    AccentButton {
        id: busyokay
        objectName: "busyokay"
        text: "Okay"
        enabled: dialog.body ? dialog.body.okayEnabled : false
        // Enabled once the work is done: it takes the focus then, shown.
        onEnabledChanged: if (enabled) forceActiveFocus(Qt.TabFocusReason)
        Layout.alignment: Qt.AlignRight
        onClicked: dialog.body.trigger("onokay")
    }
}
