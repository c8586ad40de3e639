import QtQuick
import QtQuick.Controls

Item {
    Label {
        anchors.centerIn: parent
        text: "Month"
        opacity: 0.6
    }
}
