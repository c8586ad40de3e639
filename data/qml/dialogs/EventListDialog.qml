import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora

// One day's events with the month screen's colour bars; a tap opens the event.
ColumnLayout {
    id: dialog
    objectName: "EventListDialog"
    property var body
    readonly property Item defaultButton: listadd
    // The first event, else Add.
    readonly property Item firstFocus: eventsRepeater.count > 0 ? eventsRepeater.itemAt(0) : listadd
    spacing: 8

    ScrollView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        ScrollBar.horizontal.policy: ScrollBar.AsNeeded
        Column {
            id: eventsgrid
            objectName: "eventsgrid"
            width: Math.max(dialog.width, implicitWidth)
            spacing: 6
            Repeater {
                id: eventsRepeater
                model: dialog.body ? dialog.body.events : []
                delegate: ItemDelegate {
                    id: entry
                    required property var modelData
                    required property int index
                    objectName: "listevent_" + index
                    width: eventsgrid.width
                    padding: 6
                    topPadding: 8
                    Accessible.name: contentLabel.Accessible.name
                    Accessible.onPressAction: clicked()
                    onClicked: dialog.body.on_event_tap(index)
                    background: Item {
                        // Outlined where the colour would not show, as on the month screen.
                        Rectangle {
                            objectName: "listeventbar"
                            readonly property color outline: Theme.palette.outlineFor(entry.modelData.color, Theme.palette.background)
                            readonly property bool outlined: outline.a > 0
                            y: outlined ? -1 : 0
                            width: parent.width
                            height: outlined ? 4 : 2
                            color: entry.modelData.color
                            border.width: outlined ? 1 : 0
                            border.color: outline
                        }
                    }
                    contentItem: MarkupLabel {
                        id: contentLabel
                        markup: entry.modelData.text
                        wrapMode: Text.NoWrap
                        color: Theme.palette.foreground
                    }
                }
            }
        }
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 8
        Button {
            objectName: "listcancel"
            text: "Cancel"
            flat: true
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: dialog.body.on_event_list_cancel()
        }
        AccentButton {
            id: listadd
            objectName: "listadd"
            text: "Add"
            onClicked: dialog.body.on_event_list_add()
        }
    }
}
