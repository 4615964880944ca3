import QtQuick

// A combo box over the entry's option labels; a pick reports the option's stored
// value, never its label.
Item {
    id: editor
    objectName: "choice_editor_root"
    required property SettingsRowState row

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
        color: editor.row.theme.surface
        border.color: editor.row.theme.border

        SettingsComboBox {
            id: choice_box
            objectName: "choice_box"
            width: 190
            height: 32
            theme: editor.row.theme
            font.family: editor.row.font_family
            font.pixelSize: editor.row.px(0.8571)
            model: editor.row.entry.option_labels
            currentIndex: editor.row.entry.selected_index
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
