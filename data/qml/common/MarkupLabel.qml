import QtQuick
import QtQuick.Controls
import Velmora

// A label that shows the program's bracket markup; all other text shows literally.
Label {
    property string markup
    // The program's own texts (Help, About) show their web addresses as links; nothing from a
    // calendar file ever does.
    property bool webLinks: false
    text: webLinks ? Markup.toRichTextWithWebLinks(markup) : Markup.toRichText(markup)
    linkColor: Theme.dark ? "#8ab4f8" : "#1a5fb4"
    onLinkActivated: (link) => App.open_web_page(link)
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    font.pixelSize: Theme.dynamic_font_size
    Accessible.name: Markup.toPlainText(markup)
    HoverHandler {
        cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
