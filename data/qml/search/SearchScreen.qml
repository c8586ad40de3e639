import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora

// The search screen: a term, the field it is looked for in, and the days of the matching
// events, latest first. The controller holds the term, the field and the results.
Item {
    id: screen
    readonly property SearchGUI search: Search
    readonly property Item firstFocus: searchfor
    readonly property bool focusOnShow: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        anchors.topMargin: 56
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            PasteBubbleTextField {
                id: searchfor
                objectName: "searchfor"
                Layout.fillWidth: true
                Layout.preferredWidth: 3
                placeholderText: "Search for"
                Accessible.name: "Search for"
                color: Theme.palette.foreground
                text: screen.search.searchfor
                onTextEdited: screen.search.searchfor = text
                onAccepted: screen.search.on_search_button()
            }
            PasteBubbleTextField {
                id: searchin
                objectName: "searchin"
                Layout.fillWidth: true
                Layout.preferredWidth: 2
                placeholderText: "Search in"
                Accessible.name: "Search in"
                color: Theme.palette.foreground
                text: screen.search.searchin
                // The field's own list offers the labels; a physical keyboard can still type one.
                inputMethodHints: Qt.ImhNoPredictiveText
                onTextEdited: screen.search.searchin = text
                onAccepted: screen.search.on_search_button()
                TapHandler {
                    onTapped: fieldmenu.openUnderField()
                }
                FieldMenu {
                    id: fieldmenu
                    objectName: "searchinmenu"
                    itemPrefix: "searchinitem_"
                    current: searchin.text
                    entries: screen.search.nicefields.map(name => ({"name": name}))
                    onPicked: (name) => screen.search.on_search_field_menu_tap(name)
                }
            }
            AccentButton {
                objectName: "searchbutton"
                text: "Search"
                font.pixelSize: Theme.dynamic_font_size
                onClicked: screen.search.on_search_button()
            }
        }

        Label {
            objectName: "resultslabel"
            Layout.fillWidth: true
            text: screen.search.resultslabel
            visible: text.length > 0
            font.pixelSize: Theme.dynamic_font_size
            font.bold: true
        }

        ListView {
            id: results
            objectName: "searchresults"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Tab reaches the results as one stop; the arrows walk them and Enter opens the
            // day of the one in the frame (the window presses the focused row).
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightFollowsCurrentItem: true
            highlightMoveDuration: 0
            highlight: Rectangle {
                objectName: "searchresultframe"
                visible: results.activeFocus
                color: "transparent"
                radius: 4
                border.width: 2
                border.color: screen.Material.accentColor
                z: 2
            }
            onCountChanged: if (count > 0 && (currentIndex < 0 || currentIndex >= count)) currentIndex = 0
            clip: true
            model: screen.search.searchresults
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                required property string line
                required property int index
                objectName: "searchresult_" + index
                width: results.width
                focusPolicy: Qt.NoFocus
                readonly property bool ownFocusRing: true
                text: line
                font.pixelSize: Theme.dynamic_font_size
                font.family: "monospace"
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: screen.search.on_result_tap(text)
            }
        }
    }
}
