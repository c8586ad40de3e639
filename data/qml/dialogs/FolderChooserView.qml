import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Velmora

// Folders only. Tapping a folder opens it; "Use This Folder" picks the folder shown, whose
// full path stands right above the buttons with the number of calendar files in it, so what
// is picked is never in doubt. A path can be typed or pasted in the Folder field at the top
// (~ is the home folder), which has the focus when the chooser opens: "Use This Folder" opens
// and picks it, as Enter and then the button would. The places row jumps to the usual
// folders. Tab walks the controls top to bottom. Keys: Enter opens the folder in focus,
// Backspace (outside the path field) and Alt+Up go up, Escape too.
Popup {
    id: chooser
    property var controller: null
    objectName: "folderchooser"
    parent: Overlay.overlay
    modal: true
    // Keys go to the chooser only: its Folder field, first in reading order, has the focus
    // when it opens.
    focus: true
    onOpened: pathfield.forceActiveFocus(Qt.TabFocusReason)
    closePolicy: Popup.NoAutoClose
    Overlay.modal: ModalDim {}
    visible: controller !== null
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.round(parent.width * 0.94)
    height: Math.round(parent.height * 0.92)
    padding: 0
    Material.background: Theme.popupBackgroundColor !== "" ? Theme.popupBackgroundColor : undefined

    // The calendar files of the folder shown, named as the calendar load finds them (the
    // extension in small letters, hidden files too), counted under its path.
    FolderListModel {
        id: calendarFiles
        folder: chooser.controller ? chooser.controller.folderUrl : ""
        showFiles: true
        showDirs: false
        showHidden: true
        showDotAndDotDot: false
        caseSensitive: true
        nameFilters: ["*.ics"]
    }

    FolderListModel {
        id: folders
        folder: chooser.controller ? chooser.controller.folderUrl : ""
        showFiles: false
        showDirs: true
        showDotAndDotDot: false
        showHidden: chooser.controller ? chooser.controller.showHidden : false
        sortCaseSensitive: false
    }

    contentItem: ColumnLayout {
        spacing: 0
        Accessible.name: "Choose calendars folder"
        Accessible.role: Accessible.Dialog
        Keys.onPressed: (event) => {
            if (chooser.controller)
                event.accepted = chooser.controller.on_key(event.key, event.modifiers, pathfield.activeFocus)
        }

        ToolBar {
            Layout.fillWidth: true
            Material.foreground: "white"
            Label {
                anchors.fill: parent
                leftPadding: 16
                rightPadding: 16
                verticalAlignment: Text.AlignVCenter
                text: "Choose calendars folder"
                Accessible.ignored: true
                font.pixelSize: Theme.dynamic_font_size * 1.15
                font.bold: true
                elide: Label.ElideRight
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 4
            Layout.topMargin: 6
            spacing: 10
            Label {
                text: "Folder"
                Accessible.ignored: true
                font.pixelSize: Theme.dynamic_font_size * 0.9
                color: Theme.palette.secondaryText
            }
            TextField {
                id: pathfield
                objectName: "chooserpathfield"
                Layout.fillWidth: true
                font.pixelSize: Theme.dynamic_font_size
                Accessible.name: "Folder"
                selectByMouse: true
                placeholderTextColor: Theme.palette.secondaryText
                // Shows the folder; typing a path and pressing Enter opens it.
                readonly property string shown: chooser.controller ? chooser.controller.folder : ""
                onShownChanged: text = shown
                Component.onCompleted: text = shown
                onAccepted: if (chooser.controller && chooser.controller.open_typed_path(text)) text = shown
            }
            ToolButton {
                objectName: "chooserup"
                text: "\ue5d8"   // arrow_upward
                font.family: "Material Icons"
                font.pixelSize: 24
                enabled: chooser.controller ? chooser.controller.canGoUp : false
                Accessible.name: "Up one folder"
                Accessible.onPressAction: clicked()
                onClicked: chooser.controller.back()
            }
        }
        Label {
            objectName: "chooserpatherror"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            visible: text !== ""
            text: chooser.controller ? chooser.controller.typedPathError : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.palette.errorText
        }

        // The user's usual folders.
        Flow {
            objectName: "chooserplaces"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 6
            spacing: 6
            Repeater {
                model: chooser.controller ? chooser.controller.places : []
                Button {
                    required property var modelData
                    objectName: "chooserplace_" + modelData.name
                    text: modelData.name
                    flat: true
                    font.pixelSize: Theme.dynamic_font_size * 0.9
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    onClicked: chooser.controller.enter(modelData.path)
                }
            }
        }

        ListView {
            id: list
            objectName: "chooserlist"
            // Tab reaches the list as one stop; the arrows walk its folders and Enter opens the
            // one in the frame.
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightFollowsCurrentItem: true
            highlightMoveDuration: 0
            highlight: Rectangle {
                objectName: "chooserfocusframe"
                visible: list.activeFocus
                color: "transparent"
                radius: 4
                border.width: 2
                border.color: chooser.Material.accentColor
                z: 2
            }
            // A folder's rows arrive after it is shown: the first becomes current.
            onCountChanged: if (count > 0 && (currentIndex < 0 || currentIndex >= count)) currentIndex = 0
            Connections {
                target: chooser.controller
                function onFolderChanged() { list.currentIndex = -1 }
            }
            // Enter on the current row presses it (the window presses a focused row).
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: folders
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                required property string fileName
                required property string filePath
                width: list.width
                text: fileName
                objectName: "chooserfolder_" + fileName
                // The list is one Tab stop; its rows are walked with the arrows, and the list's
                // own frame shows the current one.
                focusPolicy: Qt.NoFocus
                readonly property bool ownFocusRing: true
                icon.source: ""
                Accessible.name: "Open folder " + fileName
                Accessible.onPressAction: clicked()
                contentItem: RowLayout {
                    spacing: 14
                    Label {
                        text: "\ue2c7"   // folder
                        font.family: "Material Icons"
                        font.pixelSize: 24
                        color: Material.accent
                        Accessible.ignored: true
                    }
                    Label {
                        text: fileName
                        // A folder's name, never markup.
                        textFormat: Text.PlainText
                        elide: Label.ElideMiddle
                        Layout.fillWidth: true
                        Accessible.ignored: true
                    }
                }
                onClicked: chooser.controller.enter(filePath)
            }
            Label {
                anchors.centerIn: parent
                visible: list.count === 0
                text: "No subfolders here"
                color: Theme.palette.secondaryText
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Material.dividerColor
        }
        Label {
            objectName: "chooserpath"
            Layout.fillWidth: true
            Layout.margins: 12
            text: chooser.controller ? chooser.controller.folder : ""
            textFormat: Text.PlainText
            elide: Label.ElideMiddle
            font.bold: true
            Accessible.name: "Folder shown: " + text
        }
        Label {
            objectName: "choosericscount"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            text: chooser.controller && calendarFiles.status === FolderListModel.Ready
                  ? chooser.controller.ics_count_text(calendarFiles.count) : ""
            elide: Label.ElideRight
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.margins: 8
            spacing: 8
            Button {
                objectName: "chooserexit"
                text: "Cancel"
                flat: true
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: chooser.controller.exit()
            }
            AccentButton {
                objectName: "chooserselect"
                text: "Use This Folder"
                // A path typed in the Folder field counts, Enter pressed or not.
                onClicked: chooser.controller.select_typed(pathfield.text)
            }
        }
    }
}
