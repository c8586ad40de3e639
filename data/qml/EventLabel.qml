import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora

// One event of a day cell: its title on one line under a 2-pixel bar in its category colour.
// The bar spans the day's events area, however short the title.
MarkupLabel {
    id: eventlabel
    required property int index
    required property string labelText
    required property color barColor
    property int cellIndex: -1
    property real barWidth: width
    property var controller: null

    objectName: "eventlabel" + cellIndex + "_" + index
    markup: labelText
    wrapMode: Text.NoWrap
    elide: Text.ElideNone
    topPadding: 5
    font.pixelSize: App.dynamic_font_size
    font.weight: Font.Medium
    Accessible.role: Accessible.Button
    Accessible.onPressAction: if (controller) controller.event_released(cellIndex, index)

    Rectangle {
        objectName: "eventbar"
        x: 0
        y: 0
        width: eventlabel.barWidth
        height: 2
        color: eventlabel.barColor
    }

    MouseArea {
        anchors.fill: parent
        onReleased: if (eventlabel.controller) eventlabel.controller.event_released(eventlabel.cellIndex, eventlabel.index)
    }
}
