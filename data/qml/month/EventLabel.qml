import QtQuick
import Velmora

// One event of a day cell: its title on one line under a 2-pixel bar in its category colour,
// outlined where that colour would not show on the day's background.
// The label is as wide as the day's events area, so that it (and the place where a screen
// reader clicks it) never reaches into the next day: a longer title ends in an ellipsis, or is
// cut at the edge when it has markup. Titles without markup skip the rich-text engine. Presses
// reach the day's events area, which knows the row under them.
Text {
    id: eventlabel
    required property int index
    required property string labelText
    required property bool plainText
    required property color barColor
    property int cellIndex: -1
    property real barWidth: width
    property var controller: null
    property color textColor: "white"
    property real pixelSize: Theme.dynamic_font_size

    objectName: "eventlabel" + cellIndex + "_" + index
    property string markup: labelText
    text: plainText ? labelText : Markup.toRichText(labelText)
    textFormat: plainText ? Text.PlainText : Text.RichText
    wrapMode: Text.NoWrap
    elide: plainText ? Text.ElideRight : Text.ElideNone
    clip: !plainText
    renderType: Text.NativeRendering
    topPadding: 5
    color: textColor
    font.pixelSize: pixelSize
    font.weight: Font.Medium
    // A label the list keeps for reuse (after a delete, say) still holds its old title: screen
    // readers must not find it until it shows an event again.
    property bool pooled: false
    ListView.onPooled: pooled = true
    ListView.onReused: pooled = false
    Accessible.ignored: pooled
    Accessible.role: Accessible.Button
    Accessible.name: plainText ? labelText : Markup.toPlainText(labelText)
    Accessible.onPressAction: if (controller) controller.event_released(cellIndex, index)

    // A colour too close to the day's background gets a thin outline that stands out from it.
    Rectangle {
        objectName: "eventbar"
        readonly property color outline: Theme.palette.outlineFor(eventlabel.barColor, Theme.palette.background)
        readonly property bool outlined: outline.a > 0
        y: outlined ? -1 : 0
        width: eventlabel.barWidth
        height: outlined ? 4 : 2
        color: eventlabel.barColor
        border.width: outlined ? 1 : 0
        border.color: outline
    }
}
