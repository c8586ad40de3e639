import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora

// The Go To date picker: a month of days, weeks starting on Sunday, with month and year
// navigation. Confirming emits accepted() with the chosen day; cancelling changes nothing.
Popup {
    id: picker
    // While it shows, the keys are its own (the window passes on only Enter on a focused button).
    onVisibleChanged: WindowKeys.popupShown(picker, visible)
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: ModalDim {}
    padding: 16
    width: Math.min(parent ? parent.width * 0.9 : 380, 400)

    property int selectedYear: 2026
    property int selectedMonth: 1     // 1..12
    property int selectedDay: 1
    property int shownYear: 2026
    property int shownMonth: 1        // 1..12
    readonly property var monthNames: ["January", "February", "March", "April", "May", "June", "July",
                                       "August", "September", "October", "November", "December"]
    readonly property var weekdayNames: ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]
    readonly property int firstYear: Month.firstYear
    readonly property int lastYear: Month.lastYear

    signal accepted()

    function openAt(year, month, day) {
        selectedYear = year; selectedMonth = month; selectedDay = day
        shownYear = year; shownMonth = month
        open()
    }
    function stepDay(days) {
        var stepped = Month.stepped_day(selectedYear, selectedMonth, selectedDay, days)
        if (stepped.length !== 3)
            return
        selectedYear = stepped[0]; selectedMonth = stepped[1]; selectedDay = stepped[2]
        shownYear = selectedYear; shownMonth = selectedMonth
    }
    function confirm() {
        picker.close()
        picker.accepted()
    }
    // Keys: the arrows move the chosen day, Page Up and Page Down the month shown, Enter
    // confirms (a focused button takes its own Enter), Escape cancels.
    onOpened: contentItem.forceActiveFocus(Qt.TabFocusReason)
    function moveMonth(step) {
        var stepped = Month.stepped_month(shownYear, shownMonth, step)
        if (stepped.length !== 2)
            return
        shownMonth = stepped[1]; shownYear = stepped[0]
    }
    function selectedWeekday() {
        // At noon, so that no clock change moves the day; setFullYear keeps years below 100.
        var d = new Date(2000, 0, 1, 12)
        d.setFullYear(selectedYear, selectedMonth - 1, selectedDay)
        return weekdayNames[d.getDay()]
    }

    contentItem: ColumnLayout {
        objectName: "gotopickercontent"
        spacing: 8
        Keys.onPressed: (event) => {
            const steps = {[Qt.Key_Left]: -1, [Qt.Key_Right]: 1, [Qt.Key_Up]: -7, [Qt.Key_Down]: 7}
            if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier)
                return
            if (steps[event.key] !== undefined)
                picker.stepDay(steps[event.key])
            else if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown)
                picker.moveMonth(event.key === Qt.Key_PageUp ? -1 : 1)
            else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                picker.confirm()
            else
                return
            event.accepted = true
        }
        Accessible.role: Accessible.Dialog
        Accessible.name: "Go To Date"

        Label {
            objectName: "gotopickerselected"
            text: picker.selectedWeekday() + ", " + picker.monthNames[picker.selectedMonth - 1] + " "
                  + picker.selectedDay + ", " + picker.selectedYear
            font.pixelSize: Theme.dynamic_font_size * 1.3
            font.bold: true
            color: Material.accent
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            ToolButton {
                objectName: "gotopickerprior"
                text: "\u2039"
                font.pixelSize: Theme.dynamic_font_size * 1.6
                Accessible.name: "Prior month"
                Accessible.onPressAction: clicked()
                onClicked: picker.moveMonth(-1)
            }
            Label {
                objectName: "gotopickertitle"
                text: picker.monthNames[picker.shownMonth - 1]
                font.pixelSize: Theme.dynamic_font_size * 1.1
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            SpinBox {
                id: yearbox
                objectName: "gotopickeryear"
                from: picker.firstYear
                to: picker.lastYear
                value: picker.shownYear
                editable: true
                Layout.preferredWidth: 150
                textFromValue: function(value) { return String(value) }
                valueFromText: function(text) { var v = parseInt(text, 10); return isNaN(v) ? picker.shownYear : v }
                validator: IntValidator { bottom: picker.firstYear; top: picker.lastYear }
                Accessible.name: "Year"
                onValueModified: picker.shownYear = value
            }
            ToolButton {
                objectName: "gotopickernext"
                text: "\u203a"
                font.pixelSize: Theme.dynamic_font_size * 1.6
                Accessible.name: "Next month"
                Accessible.onPressAction: clicked()
                onClicked: picker.moveMonth(1)
            }
        }

        DayOfWeekRow {
            locale: Qt.locale("en_US")
            Layout.fillWidth: true
            delegate: Label {
                required property string shortName
                text: shortName.substring(0, 2)
                horizontalAlignment: Text.AlignHCenter
                color: Theme.palette.secondaryText
                font.pixelSize: Theme.dynamic_font_size * 0.9
            }
        }

        MonthGrid {
            id: grid
            objectName: "gotopickergrid"
            locale: Qt.locale("en_US")
            month: picker.shownMonth - 1
            year: picker.shownYear
            Layout.fillWidth: true
            delegate: Item {
                id: daycell
                required property int day
                required property int month
                required property int year
                readonly property bool inShownMonth: month === grid.month
                readonly property bool chosen: inShownMonth && day === picker.selectedDay
                                               && month === picker.selectedMonth - 1 && year === picker.selectedYear
                implicitHeight: Math.max(36, Theme.dynamic_font_size * 2.4)
                implicitWidth: implicitHeight
                opacity: inShownMonth ? 1 : 0
                Accessible.role: Accessible.Button
                Accessible.name: inShownMonth ? picker.monthNames[month] + " " + day + ", " + year : ""
                Rectangle {
                    anchors.centerIn: parent
                    width: Math.min(parent.width, parent.height) - 4
                    height: width
                    radius: width / 2
                    color: daycell.chosen ? Material.accent : "transparent"
                }
                Label {
                    anchors.centerIn: parent
                    text: daycell.day
                    font.pixelSize: Theme.dynamic_font_size
                    // Dark on the Dark theme's light accent, white on the Light theme's deep one.
                    color: daycell.chosen ? Theme.palette.onAccent : Material.foreground
                }
                // The cell's own day, month and year: no detour through a JavaScript date,
                // whose time zone and two-digit years could shift it.
                MouseArea {
                    anchors.fill: parent
                    enabled: daycell.inShownMonth
                    onClicked: {
                        picker.selectedYear = daycell.year
                        picker.selectedMonth = daycell.month + 1
                        picker.selectedDay = daycell.day
                    }
                }
                Accessible.onPressAction: {
                    if (inShownMonth) {
                        picker.selectedYear = year
                        picker.selectedMonth = month + 1
                        picker.selectedDay = day
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "gotopickercancel"
                text: "Cancel"
                flat: true
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: picker.close()
            }
            Button {
                objectName: "gotopickerok"
                text: "OK"
                flat: true
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: picker.confirm()
            }
        }
    }
}
