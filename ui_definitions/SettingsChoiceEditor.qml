import QtQuick
import QtQuick.Controls.Basic

// The toolkit's combo box over the entry's option labels; a pick reports the option's stored
// value, never its label.
Item {
    id: editor
    objectName: "choice_editor_root"
    property var row: null

    width: row.row_width
    height: row.row_height

    Rectangle {
        objectName: "choice_frame"
        x: editor.row.row_width - 210
        y: (editor.row.row_height - 32) / 2
        width: 190
        height: 32
        radius: 8
        border.width: 1
        color: editor.row.dark_mode ? "#323238" : "#EEEEF2"
        border.color: editor.row.dark_mode ? "#3C3C44" : "#E1E1E8"

        ComboBox {
            id: choice_box
            objectName: "choice_box"
            width: 190
            height: 32
            font.family: editor.row.font_family
            font.pixelSize: editor.row.px(0.8571)
            model: editor.row.entry.option_labels
            currentIndex: editor.row.entry.selected_index
            // Option labels are data: shown as plain text.
            delegate: ItemDelegate {
                objectName: "choice_option"
                required property int index
                required property var modelData
                width: choice_box.width
                highlighted: choice_box.highlightedIndex === index
                contentItem: Text {
                    text: modelData
                    textFormat: Text.PlainText
                    font: choice_box.font
                    color: choice_box.palette.text
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
            }
            onActivated: {
                var i = currentIndex;
                if (i < 0)
                    return;
                var values = editor.row.entry.option_values;
                if (i >= values.length)
                    return;
                editor.row.value_changed(editor.row.entry.key, values[i]);
            }
        }
    }
}
