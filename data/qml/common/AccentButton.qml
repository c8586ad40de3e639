import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora

// The button that does a dialog's main action, on the accent colour. Material draws its caption
// white on any accent, which is faint on the light blue of the Dark theme: the caption here is
// black or white, whichever stands out more from the accent (4.5:1 or more with the accents of
// the theme palette).
Button {
    id: control
    highlighted: true
    Accessible.name: text
    Accessible.onPressAction: clicked()

    readonly property color captionColor: Theme.palette.readableOn(Material.accentColor)

    contentItem: Text {
        objectName: "accentcaption"
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        color: control.enabled ? control.captionColor : control.Material.hintTextColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
