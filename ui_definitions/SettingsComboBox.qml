pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// The toolkit's combo box in the settings window's theme: see-through over a frame its user
// draws (or `framed`, with its own), and its list in the theme's surface, border and hover
// colours, so the dark theme reaches the list as well.
ComboBox {
    id: box
    property bool dark: true
    readonly property color text_color: dark ? "#F2F2F5" : "#202025"

    // Drawn by the box itself where no frame lies under it.
    property bool framed: false

    background: Rectangle {
        radius: 8
        color: box.framed ? (box.dark ? "#323238" : "#EEEEF2") : "transparent"
        border.width: box.framed || box.visualFocus ? 1 : 0
        border.color: box.visualFocus ? (box.dark ? "#92929E" : "#777780") : (box.dark ? "#3C3C44" : "#E1E1E8")
    }
    contentItem: Text {
        leftPadding: 12
        rightPadding: box.indicator ? box.indicator.width : 0
        text: box.displayText
        textFormat: Text.PlainText
        font: box.font
        color: box.text_color
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    popup.background: Rectangle {
        radius: 8
        color: box.dark ? "#28282D" : "#FFFFFF"
        border.width: 1
        border.color: box.dark ? "#3C3C44" : "#E1E1E8"
    }
    // Labels are data: shown as plain text.
    delegate: ItemDelegate {
        id: option
        objectName: "choice_option"
        required property int index
        required property var modelData
        width: box.width
        highlighted: box.highlightedIndex === index
        background: Rectangle {
            color: option.highlighted ? (box.dark ? "#3A3A42" : "#E9E9EF") : "transparent"
        }
        contentItem: Text {
            text: option.modelData
            textFormat: Text.PlainText
            font: box.font
            color: box.text_color
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
}
