import QtQuick
import QtQuick.Controls

Item {
    Label {
        anchors.centerIn: parent
        text: "Settings"
        opacity: 0.6
    }
}
