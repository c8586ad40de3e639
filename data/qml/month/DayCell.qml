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
    required property bool isToday
    property color borderColor: Material.primary
    property var controller: null
    // The events' type size and the room beside their titles, smaller in narrow windows.
    property real labelPixelSize: Theme.dynamic_font_size
    property real labelSidePadding: 4
    // The height of one label: they are all one line high.
    property real labelRowHeight: 0
    // Narrow cells put the number at the left, so that the count of hidden labels fits beside it.
    property bool narrow: false
    // More events than fit: the wheel scrolls them rather than the month.
    readonly property bool eventsScroll: eventsarea.crowded
    readonly property color eventTextColor: Material.foreground
    // The labels that do not show whole, counted beside the day number.
    readonly property int hiddenCount: controller && inMonth ? Math.max(0, eventCount - wholeRows) : 0
    // Asked again only when the cell's size or type changes, not on every month move.
    readonly property int wholeRows: controller
        ? controller.whole_label_rows(eventsview.room, eventsarea.rowHeight, eventsarea.spacing, eventsarea.topMargin)
        : 0

    objectName: "daycell" + index
    Accessible.role: Accessible.Button
    readonly property int eventCount: dayEvents ? dayEvents.count : 0
    Accessible.name: !inMonth ? "Blank day"
                     : "Day " + dayText + (isToday ? ", today" : "")
                       + (eventCount === 1 ? ", 1 event" : eventCount > 1 ? ", " + eventCount + " events" : "")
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

        Item {
            width: stack.width
            height: daynumlabel.height

            // Today's own mark, whichever day is selected: a circle in the accent colour (a
            // pill for two digits) behind its number.
            Rectangle {
                objectName: "todaymark" + cell.index
                visible: cell.isToday && cell.inMonth
                height: Math.round(daynumlabel.contentHeight + 6)
                width: Math.max(height, Math.round(daynumlabel.contentWidth + 12))
                radius: height / 2
                x: cell.narrow ? daynumlabel.leftPadding + (daynumlabel.contentWidth - width) / 2 : (daynumlabel.width - width) / 2
                y: daynumlabel.topPadding + (daynumlabel.contentHeight - height) / 2
                color: Theme.palette.accent
            }

            Label {
                id: daynumlabel
                objectName: "daynumlabel" + cell.index
                width: parent.width
                topPadding: 4
                leftPadding: cell.narrow ? 7 : 0
                text: cell.dayText
                horizontalAlignment: cell.narrow ? Text.AlignLeft : Text.AlignHCenter
                font.pixelSize: Theme.dynamic_font_size
                font.bold: cell.marked
                color: cell.isToday ? Theme.palette.onAccent : cell.marked ? cell.markColor : Theme.palette.secondaryText
                Accessible.ignored: true

                MouseArea {
                    anchors.fill: parent
                    onPressed: if (cell.controller) cell.controller.day_pressed(cell.index)
                    onReleased: if (cell.controller) cell.controller.day_released(cell.index)
                }
            }

            // How many labels do not show whole ("+2"); a tap opens the day's Event List.
            Label {
                id: hiddenlabels
                objectName: "hiddencount" + cell.index
                visible: cell.hiddenCount > 0
                anchors.right: parent.right
                anchors.rightMargin: 4
                y: daynumlabel.topPadding + (daynumlabel.contentHeight - height) / 2
                text: "+" + cell.hiddenCount
                font.pixelSize: Math.min(Theme.dynamic_font_size * 0.85, cell.labelPixelSize)
                font.bold: true
                color: Theme.palette.accent
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.description: cell.hiddenCount === 1 ? "1 more event" : cell.hiddenCount + " more events"
                Accessible.onPressAction: if (cell.controller) cell.controller.more_released(cell.index)

                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4
                    onReleased: if (cell.controller) cell.controller.more_released(cell.index)
                }
            }
        }

        // The day's events, one label per row. Scrolls up and down only when they do not fit, and
        // never past their edges; a title wider than the day is shortened in its label, so the
        // labels stay inside their day and the area never scrolls sideways. Only the rows in
        // view are made. A crowded day shows only the labels that fit whole (the count beside
        // the number says how many more there are), so that none is cut through its middle:
        // this item clips the list there, and presses below that line go to the day. The list
        // itself keeps the whole room, whose height never changes on a month move (a list that
        // changed its height with its events made month moves with labels 1.2 times as slow).
        Item {
            id: eventsview
            objectName: "dayview" + cell.index
            width: stack.width
            readonly property real room: stack.height - daynumlabel.height - stack.spacing
            height: cell.hiddenCount > 0 && eventsarea.shownRows > 0
                    ? eventsarea.topMargin + eventsarea.shownRows * eventsarea.rowHeight + (eventsarea.shownRows - 1) * eventsarea.spacing
                    : room
            clip: true

            ListView {
                id: eventsarea
                objectName: "dayevents" + cell.index
                readonly property real sidePadding: cell.labelSidePadding
                readonly property real rowHeight: cell.labelRowHeight
                readonly property int shownRows: cell.eventCount - cell.hiddenCount
                width: eventsview.width
                height: eventsview.room
                model: cell.dayEvents
                spacing: 10
                topMargin: 4
                // Scrolled to its end, the last label shows whole above the clipping line.
                bottomMargin: eventsview.room - eventsview.height
                cacheBuffer: 0
                reuseItems: true
                contentWidth: width
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                readonly property bool crowded: cell.hiddenCount > 0
                interactive: crowded
                // Under the labels, in the list's content, so that it scrolls with them and the list
                // takes a press from it only to drag (as a child of the list itself it lay under the
                // content, and a list that scrolled took every press). A press on a label is the
                // label's; one between or below them goes on to the cell, as a press on the day.
                MouseArea {
                    objectName: "eventsarea" + cell.index
                    parent: eventsarea.contentItem
                    z: -1
                    width: eventsarea.contentWidth
                    height: Math.max(eventsarea.contentHeight, eventsarea.height)
                    property int pressedRow: -1
                    onPressed: function(mouse) {
                        pressedRow = eventsarea.indexAt(mouse.x, mouse.y)
                        mouse.accepted = pressedRow >= 0
                    }
                    onReleased: if (cell.controller && pressedRow >= 0) cell.controller.event_released(cell.index, pressedRow)
                }
                delegate: EventLabel {
                    x: eventsarea.sidePadding
                    width: eventsarea.width - 2 * eventsarea.sidePadding
                    cellIndex: cell.index
                    controller: cell.controller
                    textColor: cell.eventTextColor
                    pixelSize: cell.labelPixelSize
                }
            }

            // More events than fit: a thin bar at the right edge shows how much is in view and
            // where, also while nothing moves.
            Rectangle {
                objectName: "moreevents" + cell.index
                readonly property real contentSpan: Math.max(1, eventsarea.contentHeight + eventsarea.topMargin)
                visible: eventsarea.crowded
                x: eventsview.width - width - 1
                y: eventsview.height * (eventsarea.contentY - eventsarea.originY + eventsarea.topMargin) / contentSpan
                width: 3
                height: Math.max(8, eventsview.height * eventsview.height / contentSpan)
                radius: 1.5
                color: cell.eventTextColor
                opacity: 0.6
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
