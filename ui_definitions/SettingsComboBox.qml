pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// The toolkit's combo box in the settings window's theme: see-through over a frame its user
// draws (or `framed`, with its own), and its list in the theme's card, border and highlight
// colours, so the dark theme reaches the list as well.
ComboBox {
    id: box
    required property SettingsTheme theme

    // Drawn by the box itself where no frame lies under it.
    property bool framed: false

    background: Rectangle {
        radius: 8
        color: box.framed ? box.theme.surface : "transparent"
        border.width: box.framed || box.visualFocus ? 1 : 0
        border.color: box.visualFocus ? box.theme.text_tertiary : box.theme.border
    }
    contentItem: Text {
        leftPadding: 12
        rightPadding: box.indicator ? box.indicator.width : 0
        text: box.displayText
        textFormat: Text.PlainText
        font: box.font
        color: box.theme.text_primary
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    popup.background: Rectangle {
        radius: 8
        color: box.theme.card
        border.width: 1
        border.color: box.theme.border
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
            color: option.highlighted ? box.theme.option_highlight : "transparent"
        }
        contentItem: Text {
            text: option.modelData
            textFormat: Text.PlainText
            font: box.font
            color: box.theme.text_primary
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
}
