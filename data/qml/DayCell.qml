import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora

// One day of the month grid: a bordered cell with its day number above its scrollable events.
// Presses and releases go to the controller, which tells taps from long presses.
Item {
    id: cell
    required property int index
    required property string dayText
    required property bool inMonth
    required property bool marked
    required property color markColor
    required property var dayEvents
    property color borderColor: Material.primary
    property var controller: null

    objectName: "daycell" + index
    Accessible.role: Accessible.Button
    Accessible.name: inMonth ? "Day " + dayText : "Blank day"
    Accessible.onPressAction: {
        if (controller) {
            controller.day_pressed(index)
            controller.day_released(index)
        }
    }

    // The cell's own press and release (the strip around the number and events) act on the number.
    MouseArea {
        objectName: "daycellarea" + cell.index
        anchors.fill: parent
        onPressed: if (cell.controller) cell.controller.day_pressed(cell.index)
        onReleased: if (cell.controller) cell.controller.day_released(cell.index)
    }

    Column {
        id: stack
        anchors.fill: parent
        anchors.margins: 2
        spacing: 6

        Label {
            id: daynumlabel
            objectName: "daynumlabel" + cell.index
            width: stack.width
            topPadding: 2
            text: cell.dayText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: App.dynamic_font_size
            font.bold: cell.marked
            color: cell.marked ? cell.markColor : Material.secondaryTextColor
            Accessible.ignored: true

            MouseArea {
                anchors.fill: parent
                onPressed: if (cell.controller) cell.controller.day_pressed(cell.index)
                onReleased: if (cell.controller) cell.controller.day_released(cell.index)
            }
        }

        // Scrolls only when the events do not fit, and never past their edges.
        Flickable {
            id: eventsarea
            objectName: "dayevents" + cell.index
            width: stack.width
            height: stack.height - daynumlabel.height - stack.spacing
            clip: true
            contentWidth: eventsgrid.width
            contentHeight: eventsgrid.height
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.AutoFlickIfNeeded
            interactive: contentHeight > height || contentWidth > width

            Column {
                id: eventsgrid
                objectName: "eventsgrid" + cell.index
                width: Math.max(implicitWidth, eventsarea.width)
                spacing: 10
                leftPadding: 4
                rightPadding: 4
                topPadding: 4
                bottomPadding: 0

                Repeater {
                    model: cell.dayEvents
                    delegate: EventLabel {
                        cellIndex: cell.index
                        barWidth: eventsgrid.width - eventsgrid.leftPadding - eventsgrid.rightPadding
                        controller: cell.controller
                    }
                }
            }
        }
    }

    // Drawn above the children, like an outline.
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 2
        border.color: cell.borderColor
    }
}
