import QtQuick
import QtQuick.Controls
import Velmora

// A label that shows the program's bracket markup; all other text shows literally.
Label {
    property string markup
    text: Markup.toRichText(markup)
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    font.pixelSize: App.dynamic_font_size
    Accessible.name: Markup.toPlainText(markup)
}
