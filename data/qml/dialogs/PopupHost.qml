import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQml.Models
import Velmora

// Mirrors the application's popup stack: one modal dialog per entry, the last on top.
Item {
    id: host

    Instantiator {
        model: Popups
        delegate: Dialog {
            id: popup
            required property string popupTitle
            required property var popupBody
            required property real widthFraction
            required property real heightFraction
            required property bool isOpen
            required property string bodyKind
            required property int index

            objectName: "popup_" + index
            parent: host
            modal: true
            // Only the body's own buttons close a popup, and only through the stack.
            closePolicy: Popup.NoAutoClose
            Overlay.modal: ModalDim {}
            visible: isOpen
            width: Math.round(host.width * widthFraction)
            height: Math.round(host.height * heightFraction)
            x: Math.round((host.width - width) / 2)
            y: Math.round((host.height - height) / 2)
            z: index
            padding: 16
            topPadding: 4
            title: popupTitle

            readonly property string plainBackground: popupBody && popupBody.backgroundColor !== "" ? popupBody.backgroundColor
                                                      : Theme.popupBackgroundColor
            Material.background: plainBackground !== "" ? plainBackground : undefined

            header: Label {
                objectName: "popuptitle"
                text: popup.popupTitle
                textFormat: Text.PlainText
                color: Theme.popupTitleColor !== "" ? Theme.popupTitleColor : popup.Material.foreground
                font.pixelSize: Theme.dynamic_font_size * 1.25
                font.bold: true
                elide: Label.ElideRight
                padding: 16
                bottomPadding: 8
            }

            // Screen readers announce the popup itself as a dialog: by its title.
            Component.onCompleted: popup.contentItem.parent.Accessible.name = Qt.binding(() => popup.popupTitle)

            // Keys go to the dialog on top only: it takes the focus when it opens, on the
            // body's first control.
            focus: true
            onOpened: {
                const first = bodyLoader.item ? bodyLoader.item.firstFocus : null
                if (first && first.enabled)
                    first.forceActiveFocus(Qt.TabFocusReason)
                else
                    bodyLoader.forceActiveFocus(Qt.TabFocusReason)
            }

            contentItem: Loader {
                id: bodyLoader
                focus: true
                Accessible.name: popup.popupTitle
                Accessible.role: Accessible.Dialog
                // Enter that no focused button (the window presses those) or field took presses the
                // body's main button.
                Keys.onPressed: (event) => {
                    if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                        return
                    const button = item ? item.defaultButton : null
                    if (button && button.enabled && button.visible)
                        button.clicked()
                    event.accepted = true
                }
                // The body is there from the start, so the layout never sees a half-made dialog.
                Component.onCompleted: if (popup.bodyKind !== "") setSource(popup.bodyKind + ".qml", {"body": popup.popupBody})
            }
        }
    }
}
