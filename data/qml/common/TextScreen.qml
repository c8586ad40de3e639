import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// Help and About: one long marked-up text in chunks of 20 lines, so no single label
// outgrows the texture limits of small devices.
Item {
    id: screen
    property string scrollName
    property string boxName
    property string markup
    property string title
    // The Help screen offers the calendars folder in the host's file manager.
    property bool exploreButton: false
    readonly property Item firstFocus: exploreButton ? explore : null

    // The labels are made at the first fill; a refill after a font-size change only sets
    // their texts. An emptied text (stale until the screen is next shown) keeps the old labels.
    SplitLabelText { id: split }
    function fill() {
        if (markup.length > 0)
            split.set_split_label_text(markup, true)
    }
    onMarkupChanged: fill()
    Component.onCompleted: fill()

    ScrollView {
        objectName: screen.scrollName
        Accessible.name: screen.title
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        Column {
            width: parent.width
            topPadding: screen.exploreButton ? 8 : 0
            Button {
                id: explore
                objectName: "explorecalendarsfolder"
                visible: screen.exploreButton
                x: 10
                topInset: 0
                text: "Explore Calendars Folder"
                font.pixelSize: Theme.dynamic_font_size
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: App.launch_file_explorer()
            }
            Column {
                objectName: screen.boxName
                width: parent.width
                Repeater {
                    id: chunkLabels
                    model: split
                    delegate: MarkupLabel {
                        required property string chunk
                        required property int index
                        width: parent ? parent.width : 0
                        markup: chunk
                        webLinks: true
                        leftPadding: 10
                        rightPadding: 10
                        topPadding: index === 0 ? 10 : 0
                        bottomPadding: index === chunkLabels.count - 1 && index > 0 ? 10 : 0
                    }
                }
            }
        }
    }
}
