import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The button that does a dialog's main action, on the accent colour. Material draws its caption
// white on any accent, which is faint on the light blue of the Dark theme: the caption here is
// black or white, whichever stands out more from the accent (4.5:1 or more with the accents
// that Main.qml sets for each theme).
Button {
    id: control
    highlighted: true
    Accessible.name: text
    Accessible.onPressAction: clicked()

    readonly property color captionColor: {
        const c = Material.accentColor
        const lin = (v) => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        const luminance = 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b)
        // Equal contrast with black and with white at a luminance of about 0.179.
        return luminance > 0.179 ? "#000000" : "#ffffff"
    }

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
