import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora

ApplicationWindow {
    id: mainwindow
    objectName: "mainwindow"
    width: 900
    height: 720
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: "Velmora"

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: "#1976d2"
    // Blue, in the shade whose text colour on it (AccentButton) and on the window reads at
    // 4.5:1 or more: light on the Dark theme, deep on the Light one.
    Material.accent: Theme.palette.accent

    font.pixelSize: Theme.dynamic_font_size

    FontLoader {
        id: iconFont
        source: App.dataFolderUrl + "fonts/MaterialIcons-Regular.ttf"
    }
    property string iconFamily: iconFont.status === FontLoader.Ready ? iconFont.name : ""

    header: ToolBar {
        objectName: "toolbar"
        Accessible.name: "Velmora"
        Material.foreground: "white"
        RowLayout {
            anchors.fill: parent
            spacing: 4
            ToolButton {
                id: hbbutton
                objectName: "hbbutton"
                text: "\ue5d2"
                font.family: mainwindow.iconFamily
                font.pixelSize: 26
                Accessible.name: "Menu"
                Accessible.role: Accessible.Button
                // On the blue bar the accent would not show.
                readonly property color focusFrameColor: "white"
                Accessible.onPressAction: clicked()
                onClicked: {
                    nav_drawer.openedByKeys = visualFocus
                    Screens.toggle_menu()
                }
            }
            Label {
                objectName: "apptitle"
                text: "Velmora"
                font.pixelSize: Theme.dynamic_font_size * 1.3
                font.bold: true
                elide: Label.ElideRight
                Layout.fillWidth: true
                verticalAlignment: Qt.AlignVCenter
            }
        }
    }

    NavDrawer {
        id: nav_drawer
        objectName: "nav_drawer"
        iconFamily: mainwindow.iconFamily
        width: Math.min(mainwindow.width * 0.8, 320)
        height: mainwindow.height
    }

    StackLayout {
        id: navscreenmgr
        objectName: "navscreenmgr"
        anchors.fill: parent
        readonly property var screenNames: Screens.screenIds
        currentIndex: Math.max(0, screenNames.indexOf(Screens.currentScreen))

        MonthScreen { objectName: "month" }
        // Made when first shown, so that start-up builds and draws the month alone: the first
        // frame came 1.69-1.80 times as late as a bare window's with both built at start, 1.46-1.53 so.
        Loader {
            objectName: "search"
            property bool shownOnce: false
            onVisibleChanged: if (visible) shownOnce = true
            active: shownOnce || visible
            sourceComponent: SearchScreen {}
        }
        Loader {
            objectName: "settings"
            property bool shownOnce: false
            onVisibleChanged: if (visible) shownOnce = true
            active: shownOnce || visible
            sourceComponent: SettingsScreen {}
        }
        TextScreen {
            objectName: "help"
            scrollName: "helptextscroll"
            title: "Help"
            exploreButton: true
            boxName: "helptextbox"
            markup: Texts.helpText
        }
        TextScreen {
            objectName: "about"
            scrollName: "abouttextscroll"
            title: "About"
            boxName: "abouttextbox"
            markup: Texts.aboutText
        }
    }

    // A screen that comes into view takes the focus on its first control: shown when a key
    // brought it there (Ctrl+F lands in "Search for", a search result opened by Enter puts the
    // ring on its day), without the frame after a click. The month and the search take it
    // after a click too, so that the arrows or typing work at once. Not while a popup or the
    // drawer is open: the keys are theirs.
    // Made with the window, so that it has seen every input since.
    readonly property bool keysInUse: KeyboardUse.lastInputWasKey
    function focusShownScreen() {
        if (Screens.drawerOpen || Popups.count > 0 || Chooser.folderchooser !== null)
            return
        const page = navscreenmgr.children[navscreenmgr.currentIndex]
        const screen = page && page.item !== undefined ? page.item : page   // the Loaders' screens
        const first = screen ? screen.firstFocus : null
        if (first && first.visible && (KeyboardUse.lastInputWasKey || screen.focusOnShow === true))
            mainwindow.giveFocus(first, KeyboardUse.focusReason())
    }
    // Focus for a reason, also to a control that has it already (for another reason, which
    // decides whether the frame shows).
    function giveFocus(control, reason) {
        control.forceActiveFocus(reason)
        if (control.focusReason !== undefined && control.focusReason !== reason)
            control.focusReason = reason
    }
    Connections {
        target: Screens
        function onCurrentScreenChanged() { Qt.callLater(mainwindow.focusShownScreen) }
        function onScreenEntered() { Qt.callLater(mainwindow.focusShownScreen) }
    }

    PopupHost {
        objectName: "popuphost"
        anchors.fill: parent
    }

    FolderChooserView {
        controller: Chooser.folderchooser
    }

    // Focus that came from the keyboard shows as a frame round the control, in the accent
    // colour (3:1 or more against the window and popup backgrounds of both themes); outside
    // buttons, inside list rows, which fill their list. Text fields show theirs as the accent
    // line under the text, and the month grid as the ring on its day.
    Rectangle {
        id: focusframe
        objectName: "focusframe"
        readonly property Item target: mainwindow.activeFocusItem
        readonly property bool shown: target !== null && target.visualFocus === true && target.ownFocusRing !== true
        readonly property real inset: shown && target.flat === undefined ? 1 : -3
        parent: shown ? target : null
        visible: shown
        x: inset
        y: inset
        z: 1000
        // Read once: the control may be on its way out.
        width: { const p = parent; return p ? p.width - 2 * inset : 0 }
        height: { const p = parent; return p ? p.height - 2 * inset : 0 }
        radius: 4
        color: "transparent"
        border.width: 2
        border.color: shown && target.focusFrameColor !== undefined ? target.focusFrameColor : mainwindow.Material.accentColor
    }
}
