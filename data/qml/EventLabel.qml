import QtQuick
import Velmora

// One event of a day cell: its title on one line under a 2-pixel bar in its category colour.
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
    font.pixelSize: App.dynamic_font_size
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

    Rectangle {
        objectName: "eventbar"
        width: eventlabel.barWidth
        height: 2
        color: eventlabel.barColor
    }
}
