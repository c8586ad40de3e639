import QtQuick

// The dim behind a modal popup. Material's own dim is a light veil in the Dark theme, and two
// stacked popups turn the screen light grey; a dark veil keeps either theme as it is, darker.
Rectangle {
    color: "#99202020"
    Behavior on opacity { NumberAnimation { duration: 150 } }
}
