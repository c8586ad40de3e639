import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora

// The six user-facing settings. The fields show what the running application uses; the
// controller decides what a tap, a menu pick or a lost focus means.
Item {
    id: screen
    readonly property SettingsGUI gui: SettingsForm
    readonly property color fieldColor: gui ? gui.fieldTextColor : Material.foreground
    readonly property Item firstFocus: colortheme

    Connections {
        target: screen.gui
        function onMenuWanted(field, choices) {
            const menu = field === "colortheme" ? themeMenu : field === "showrepeats" ? repeatsMenu : bubblesMenu
            menu.entries = choices.map(name => ({"name": name}))
            menu.openUnderField()
        }
    }

    component Caption: Label {
        font.pixelSize: Theme.dynamic_font_size * 0.85
        color: Theme.palette.secondaryText
        Layout.topMargin: 10
    }

    // A field chosen from a menu or tapped to act, never typed into.
    component ActionField: TextField {
        id: actionField
        signal activated()
        // Enter, Space or Down act as a tap on it.
        Keys.onPressed: (event) => {
            if ([Qt.Key_Return, Qt.Key_Enter, Qt.Key_Space, Qt.Key_Down].includes(event.key)) {
                activated()
                event.accepted = true
            }
        }
        Layout.fillWidth: true
        readOnly: true
        activeFocusOnPress: false
        font.pixelSize: Theme.dynamic_font_size
        color: screen.fieldColor
        Accessible.role: Accessible.ComboBox
        Accessible.editable: false
        Accessible.readOnly: true
        Accessible.onPressAction: activated()
        TapHandler { onTapped: actionField.activated() }
    }

    ScrollView {
        id: scroller
        objectName: "settingsscroll"
        Accessible.name: "Settings"
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: column
            width: Math.min(scroller.availableWidth - 48, 560)
            x: (scroller.availableWidth - width) / 2
            spacing: 2

            Label {
                objectName: "settingstitle"
                text: "Settings"
                font.pixelSize: Theme.dynamic_font_size * 1.5
                font.bold: true
                Layout.topMargin: 20
                Layout.bottomMargin: 6
            }

            Caption { text: "Color theme" }
            ActionField {
                id: colortheme
                objectName: "colortheme"
                text: screen.gui ? screen.gui.colortheme : ""
                Accessible.name: "Color theme"
                onActivated: if (screen.gui) screen.gui.on_colortheme_touch()
                Label {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u25be"
                    color: Theme.palette.secondaryText
                    Accessible.ignored: true
                }
                FieldMenu {
                    id: themeMenu
                    objectName: "colorthememenu"
                    itemPrefix: "themeitem_"
                    current: colortheme.text
                    onPicked: (name) => screen.gui.on_colortheme_menu_tap(name)
                }
            }

            Caption { text: "Font size" }
            PasteBubbleTextField {
                id: globalfontsize
                objectName: "globalfontsize"
                Layout.fillWidth: true
                color: screen.fieldColor
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                text: screen.gui ? screen.gui.globalfontsize : ""
                Accessible.name: "Font size"
                onTextEdited: if (screen.gui) screen.gui.globalfontsize = text
                onActiveFocusChanged: if (!activeFocus && screen.gui) screen.gui.on_fontsize_defocus()
                onAccepted: if (screen.gui) screen.gui.on_fontsize_defocus()
            }

            Caption { text: "Max backups" }
            PasteBubbleTextField {
                id: maxbackups
                objectName: "maxbackups"
                Layout.fillWidth: true
                color: screen.fieldColor
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                text: screen.gui ? screen.gui.maxbackups : ""
                Accessible.name: "Max backups"
                onTextEdited: if (screen.gui) screen.gui.maxbackups = text
                onActiveFocusChanged: if (!activeFocus && screen.gui) screen.gui.on_maxbackups_defocus()
                onAccepted: if (screen.gui) screen.gui.on_maxbackups_defocus()
            }

            Caption { text: "Edit bubbles" }
            ActionField {
                id: editbubbles
                objectName: "editbubbles"
                text: screen.gui ? screen.gui.editbubbles : ""
                Accessible.name: "Edit bubbles"
                onActivated: if (screen.gui) screen.gui.on_editbubbles_touch()
                Label {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u25be"
                    color: Theme.palette.secondaryText
                    Accessible.ignored: true
                }
                FieldMenu {
                    id: bubblesMenu
                    objectName: "editbubblesmenu"
                    itemPrefix: "bubblesitem_"
                    current: editbubbles.text
                    onPicked: (name) => screen.gui.on_editbubbles_menu_tap(name)
                }
            }

            Caption { text: "Repeating events" }
            ActionField {
                id: showrepeats
                objectName: "showrepeats"
                text: screen.gui ? screen.gui.showrepeats : ""
                Accessible.name: "Repeating events"
                onActivated: if (screen.gui) screen.gui.on_showrepeats_touch()
                Label {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u25be"
                    color: Theme.palette.secondaryText
                    Accessible.ignored: true
                }
                FieldMenu {
                    id: repeatsMenu
                    objectName: "showrepeatsmenu"
                    itemPrefix: "repeatsitem_"
                    current: showrepeats.text
                    onPicked: (name) => screen.gui.on_showrepeats_menu_tap(name)
                }
            }

            Caption { text: "Calendars folder" }
            ActionField {
                id: calendarsfolder
                objectName: "calendarsfolder"
                text: screen.gui ? screen.gui.calendarsfolder : ""
                Accessible.name: "Calendars folder"
                Accessible.role: Accessible.Button
                onActivated: if (screen.gui) screen.gui.on_calendarsfolder_touch()
            }

            RowLayout {
                Layout.topMargin: 24
                Layout.bottomMargin: 20
                Layout.alignment: Qt.AlignRight
                spacing: 12
                Button {
                    objectName: "settingsrestore"
                    text: "Restore"
                    font.pixelSize: Theme.dynamic_font_size
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    onClicked: if (screen.gui) screen.gui.on_settings_restore()
                }
                AccentButton {
                    objectName: "settingssave"
                    text: "Save"
                    font.pixelSize: Theme.dynamic_font_size
                    onClicked: if (screen.gui) screen.gui.on_settings_save()
                }
            }
        }
    }
}
