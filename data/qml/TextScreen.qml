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

    readonly property var chunks: {
        if (markup.length === 0) return []
        const lines = markup.split("\n")
        const out = []
        for (let i = 0; i < lines.length; i += 20) {
            const text = lines.slice(i, i + 20).join("\n")
            out.push(text.length === 0 ? " " : text)
        }
        return out
    }

    ScrollView {
        objectName: screen.scrollName
        Accessible.name: screen.title
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        Column {
            width: parent.width
            Button {
                objectName: "explorecalendarsfolder"
                visible: screen.exploreButton
                x: 10
                topInset: 0
                text: "Explore Calendars Folder"
                font.pixelSize: App.dynamic_font_size
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: App.launch_file_explorer()
            }
            Column {
                objectName: screen.boxName
                width: parent.width
                Repeater {
                    model: screen.chunks
                    delegate: MarkupLabel {
                        required property string modelData
                        required property int index
                        width: parent ? parent.width : 0
                        markup: modelData
                        webLinks: true
                        leftPadding: 10
                        rightPadding: 10
                        topPadding: index === 0 ? 10 : 0
                        bottomPadding: index === screen.chunks.length - 1 && index > 0 ? 10 : 0
                    }
                }
            }
        }
    }
}
