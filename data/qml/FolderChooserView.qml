import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Velmora

// Folders only. Tapping a folder opens it; "Use This Folder" picks the folder shown, whose
// full path stands right above the buttons, so what is picked is never in doubt.
Popup {
    id: chooser
    property var controller: null
    objectName: "folderchooser"
    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.NoAutoClose
    Overlay.modal: ModalDim {}
    visible: controller !== null
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.round(parent.width * 0.94)
    height: Math.round(parent.height * 0.92)
    padding: 0
    Material.background: App.popupBackgroundColor !== "" ? App.popupBackgroundColor : undefined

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

        ToolBar {
            Layout.fillWidth: true
            Material.foreground: "white"
            RowLayout {
                anchors.fill: parent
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
                Label {
                    text: "Choose calendars folder"
                    Accessible.ignored: true
                    font.pixelSize: App.dynamic_font_size * 1.15
                    font.bold: true
                    elide: Label.ElideRight
                    Layout.fillWidth: true
                }
            }
        }

        ListView {
            id: list
            objectName: "chooserlist"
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
                opacity: 0.6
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
                onClicked: chooser.controller.select()
            }
        }
    }
}
