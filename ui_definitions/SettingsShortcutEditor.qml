pragma ComponentBehavior: Bound
import QtQuick

// A saved custom shortcut ("shortcut") or the row that adds one ("shortcut-add"): Edit or Add,
// Remove, and the form while it is open. The state and the drafts belong to the row.
Item {
    id: editor
    objectName: "shortcut_editor_frame"
    required property SettingsRowState row

    width: row.row_width
    height: row.row_height

    function toggle_form() {
        if (row.shortcut_form_open)
            row.load_shortcut_form();
        row.shortcut_form_open = !row.shortcut_form_open;
    }

    SettingsRowButton {
        objectName: "shortcut_toggle_button"
        row: editor.row
        x: editor.row.row_width - 158
        y: 17
        width: 68
        text: editor.row.tr(editor.row.shortcut_form_open ? "Cancel" : (editor.row.kind === "shortcut-add" ? "Add" : "Edit"))
        text_color: editor.row.accent_color
        onClicked: editor.toggle_form()
    }
    Repeater {
        objectName: "shortcut_remove_slot"
        model: editor.row.kind === "shortcut" && !editor.row.shortcut_form_open ? 1 : 0
        delegate: SettingsRowButton {
            objectName: "shortcut_remove_button"
            row: editor.row
            x: editor.row ? editor.row.row_width - 84 : 0
            y: 17
            width: 68
            text: editor.row ? editor.row.tr("Remove") : ""
            text_color: editor.row ? editor.row.theme.text_secondary : "transparent"
            onClicked: editor.row.shortcut_delete_requested(editor.row.entry.selected_index)
        }
    }
    Repeater {
        objectName: "shortcut_form_slot"
        model: editor.row.shortcut_form_open ? 1 : 0
        delegate: SettingsShortcutForm { row: editor.row }
    }
}
