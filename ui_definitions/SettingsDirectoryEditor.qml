pragma ComponentBehavior: Bound
import QtQuick

// One folder of a folder list ("directory") or the row that adds one ("directory-add"): a path
// field below the texts with Browse, Add or Apply, and Remove.
Item {
    id: editor
    objectName: "directory_editor_root"
    required property SettingsRowState row
    readonly property bool adding: row.kind === "directory-add"
    readonly property real box_width: row.row_width - 32
    readonly property real path_width: adding ? box_width - 136 : box_width - 198
    readonly property bool show_add_button: adding || row.value_draft !== row.entry.value
    readonly property bool show_remove_button: row.kind === "directory"

    width: row.row_width
    height: row.row_height

    Rectangle {
        objectName: "directory_box"
        x: 16
        y: (editor.adding ? 66 : 48) + editor.row.texts_extra
        width: editor.box_width
        height: 34
        color: "transparent"

        Rectangle {
            objectName: "path_frame"
            width: editor.path_width
            height: 34
            radius: 8
            border.width: 1
            color: editor.row.theme.field
            border.color: editor.row.theme.border

            Item {
                objectName: "path_clip"
                width: editor.path_width
                height: 34
                clip: true

                TextInput {
                    id: path_input
                    objectName: "path_input"
                    x: 8
                    y: 1
                    width: editor.path_width - 16
                    height: 32
                    text: editor.row.value_draft
                    onTextEdited: editor.row.value_draft = text
                    autoScroll: false
                    wrapMode: TextInput.NoWrap
                    font.family: editor.row.font_family
                    font.pixelSize: editor.row.px(0.8571)
                    color: editor.row.theme.text_primary
                    verticalAlignment: TextInput.AlignVCenter
                    horizontalAlignment: TextInput.AlignLeft
                    selectionColor: palette.highlight
                    selectedTextColor: palette.highlightedText
                    selectByMouse: true
                    cursorDelegate: Rectangle {
                        width: 1
                        color: path_input.color
                        visible: path_input.activeFocus
                    }
                    Accessible.role: Accessible.EditableText
                    Accessible.name: editor.row.entry.title
                }
            }
        }

        SettingsRowButton {
            objectName: "browse_button"
            row: editor.row
            x: editor.adding ? editor.box_width - 130 : editor.box_width - 192
            y: 2
            width: 64
            text: editor.row.tr("Browse")
            text_color: editor.row.accent_color
            onClicked: editor.row.browse_requested(editor.row.entry.key)
        }
        Repeater {
            objectName: "add_button_slot"
            model: editor.show_add_button ? 1 : 0
            delegate: SettingsRowButton {
                objectName: "add_button"
                row: editor.row
                x: editor.adding ? editor.box_width - 64 : editor.box_width - 126
                y: 2
                width: 58
                text: editor.row ? editor.row.tr(editor.adding ? "Add" : "Apply") : ""
                text_color: editor.row ? editor.row.accent_color : "transparent"
                onClicked: editor.row.value_changed(editor.row.entry.key, editor.row.value_draft)
            }
        }
        Repeater {
            objectName: "remove_button_slot"
            model: editor.show_remove_button ? 1 : 0
            delegate: SettingsRowButton {
                objectName: "remove_button"
                row: editor.row
                x: editor.box_width - 60
                y: 2
                width: 60
                text: editor.row ? editor.row.tr("Remove") : ""
                text_color: editor.row ? editor.row.theme.text_secondary : "transparent"
                onClicked: editor.row.value_changed(editor.row.entry.key, "__remove__")
            }
        }
    }
}
