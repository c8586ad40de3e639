import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora

// The month screen: month label, weekday headings and the 6 x 7 day cells. The root item sees
// every touch before the cells and turns swipes and double taps into month moves.
MonthGestureArea {
    id: screen
    monthLabel: screenlabel
    controller: Month
    readonly property var gui: Month
    readonly property color borderColor: Material.primary
    readonly property Item firstFocus: monthgrid
    readonly property bool focusOnShow: true
    readonly property var weekdayNames: ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 8
        spacing: 4

        MarkupLabel {
            id: screenlabel
            objectName: "screenlabel"
            markup: screen.gui ? screen.gui.monthLabel : "[i]No calendars[/i]"
            wrapMode: Text.NoWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.dynamic_font_size * 1.5
            color: Theme.palette.foreground
            topPadding: 4
            bottomPadding: 4
            Layout.fillWidth: true
        }

        // Weekday headings over the seven columns, Sunday first.
        Item {
            id: weekdays
            objectName: "weekdayheadings"
            Layout.fillWidth: true
            implicitHeight: Theme.dynamic_font_size * 1.6
            Repeater {
                model: 7
                Label {
                    required property int index
                    x: Math.round(index * (weekdays.width - 2) / 7)
                    width: Math.round((index + 1) * (weekdays.width - 2) / 7) - x + 2
                    height: weekdays.height
                    text: screen.weekdayNames[index]
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Theme.dynamic_font_size * 0.9
                    font.bold: true
                    color: Theme.palette.secondaryText
                }
            }
        }

        // The cells overlap by their border width, so neighbours share one 2-pixel line.
        // Tab reaches it; then the arrows walk the days and Enter or Space taps the one in
        // the focus ring. The wheel moves the month, except over a day whose events scroll.
        Control {
            id: monthgrid
            objectName: "monthgrid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            padding: 0
            focusPolicy: Qt.TabFocus
            // The ring on the day shows the focus; no frame round the whole grid.
            readonly property bool ownFocusRing: true
            // A dialog that closes hands the focus back without a keyboard reason: the ring
            // stays for whoever reached the grid by keys, until a click takes the focus.
            property bool keyboardUser: false
            onVisualFocusChanged: if (visualFocus) keyboardUser = true
            onActiveFocusChanged: {
                if (!activeFocus)
                    return
                if (focusReason === Qt.MouseFocusReason)
                    keyboardUser = false
                else if (keyboardUser && !visualFocus)
                    focusReason = Qt.TabFocusReason
            }
            Accessible.role: Accessible.Table
            Accessible.name: "Days of the month"
            Keys.onPressed: (event) => {
                event.accepted = screen.gui ? screen.gui.on_grid_key(event.key, event.modifiers) : false
                // A key used here shows the ring, however the grid got the focus.
                if (event.accepted && !visualFocus) {
                    keyboardUser = true
                    focusReason = Qt.TabFocusReason
                }
            }

            MouseArea {
                objectName: "monthwheel"
                anchors.fill: parent
                z: -1
                acceptedButtons: Qt.NoButton
                onWheel: (wheel) => {
                    const cell = cells.itemAt(monthgrid.cellIndexAt(wheel.x, wheel.y))
                    wheel.accepted = screen.gui ? screen.gui.on_grid_wheel(wheel.angleDelta.y, cell ? cell.eventsScroll : false) : false
                }
            }
            // Event titles keep six characters and the ellipsis in view: in narrow cells their
            // type is smaller and the room beside them less.
            readonly property font labelFont: Qt.font({pixelSize: Theme.dynamic_font_size, weight: Font.Medium})
            readonly property real eventsWidth: (width - 2) / 7 + 2 - 4
            readonly property bool narrowCells: screen.gui !== null
                && screen.gui.event_label_pixel_size(eventsWidth - 8, labelFont) < Theme.dynamic_font_size
            readonly property real labelSidePadding: narrowCells ? 1 : 4
            readonly property real labelPixelSize: screen.gui
                ? screen.gui.event_label_pixel_size(eventsWidth - 2 * labelSidePadding, labelFont)
                : Theme.dynamic_font_size
            // One label, never shown, whose height every day's list counts its rows by.
            EventLabel {
                id: sampleLabel
                visible: false
                index: 0
                labelText: "Ag"
                plainText: true
                barColor: "transparent"
                pixelSize: monthgrid.labelPixelSize
                Accessible.ignored: true
            }

            function cellIndexAt(x, y) {
                const column = Math.max(0, Math.min(6, Math.floor(x * 7 / Math.max(1, width))))
                const row = Math.max(0, Math.min(5, Math.floor(y * 6 / Math.max(1, height))))
                return row * 7 + column
            }

            Repeater {
                id: cells
                model: screen.gui ? screen.gui.days : null
                delegate: DayCell {
                    readonly property int column: index % 7
                    readonly property int row: Math.floor(index / 7)
                    x: Math.round(column * (monthgrid.width - 2) / 7)
                    y: Math.round(row * (monthgrid.height - 2) / 6)
                    width: Math.round((column + 1) * (monthgrid.width - 2) / 7) - x + 2
                    height: Math.round((row + 1) * (monthgrid.height - 2) / 6) - y + 2
                    borderColor: screen.borderColor
                    controller: screen.gui
                    narrow: monthgrid.narrowCells
                    labelSidePadding: monthgrid.labelSidePadding
                    labelPixelSize: monthgrid.labelPixelSize
                    labelRowHeight: sampleLabel.height
                }
            }

            // The keyboard's place in the grid, drawn while the grid has the keyboard focus. One
            // ring for the grid rather than one per day: a month move rebinds one item, not 42.
            Rectangle {
                readonly property int cellIndex: monthgrid.visualFocus && screen.gui !== null ? screen.gui.focusIndex : -1
                readonly property Item cell: cellIndex >= 0 ? cells.itemAt(cellIndex) : null
                objectName: "dayfocusring" + cellIndex
                visible: cell !== null
                z: 1
                // Inside the day's border with a gap, so it never merges with the border's own blue.
                x: cell ? cell.x + 4 : 0
                y: cell ? cell.y + 4 : 0
                width: cell ? cell.width - 8 : 0
                height: cell ? cell.height - 8 : 0
                color: "transparent"
                radius: 3
                border.width: 3
                border.color: Material.accentColor
            }
        }
    }

    DatePickerDialog {
        id: gotopicker
        objectName: "gotopicker"
        onAccepted: Screens.on_goto_picked(selectedYear, selectedMonth, selectedDay)
    }

    Connections {
        target: Screens
        function onGotoDatePickerRequested(year, month, day) { gotopicker.openAt(year, month, day) }
    }
}
