pragma ComponentBehavior: Bound
import QtQuick

// The custom shortcut form below an open shortcut row. Every field edits one of the row's nine
// drafts; "Save" hands them to the controller as typed, untrimmed and unchecked.
Item {
    id: form
    objectName: "shortcut_editor_form"
    required property SettingsRowState row
    readonly property real column_width: (row.row_width - 48) / 2
    readonly property color hint_color: row.theme.text_secondary

    y: 66 + row.texts_extra
    width: row.row_width
    height: row.row_height - y

    function type_index(type) {
        return type === "application" ? 1 : (type === "command" ? 2 : 0);
    }
    function mode_index(mode) {
        return mode === "search" ? 1 : (mode === "panel" ? 2 : 0);
    }
    function mode_hint(mode) {
        if (mode === "execute")
            return "Enter runs the typed input directly.";
        if (mode === "search")
            return "Enter opens the selected result.";
        return "Custom shortcuts have no detail view; Panel behaves like Search.";
    }
    function save() {
        var r = row;
        r.shortcut_save_requested(r.entry.selected_index, [
            r.draft_arguments, r.draft_description, r.draft_mode, r.draft_name, r.draft_placeholder,
            r.draft_prefix, r.draft_type, r.draft_target, r.draft_template]);
    }

    component Caption: Text {
        id: caption
        required property SettingsRowState row
        height: 18
        textFormat: Text.PlainText
        color: caption.row ? caption.row.theme.text_primary : "transparent"
        font.family: caption.row ? caption.row.font_family : ""
        font.pixelSize: caption.row ? caption.row.px(0.7857) : 12
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    SettingsShortcutFormField {
        row: form.row
        objectName: "name_field"
        x: 16
        width: form.column_width
        label: form.row.tr("Name")
        text: form.row.draft_name
        onEdited: (value) => form.row.draft_name = value
    }
    SettingsShortcutFormField {
        row: form.row
        objectName: "prefix_field"
        x: form.column_width + 32
        width: form.column_width
        label: form.row.tr("Prefix")
        text: form.row.draft_prefix
        onEdited: (value) => form.row.draft_prefix = value
    }
    Caption {
        row: form.row
        objectName: "type_caption"
        x: 16
        y: 62
        width: form.column_width
        text: form.row.tr("Type")
    }
    SettingsComboBox {
        id: type_box
        objectName: "type_box"
        theme: form.row.theme
        framed: true
        x: 16
        y: 82
        width: form.column_width
        height: 31
        font.family: form.row.font_family
        font.pixelSize: form.row.px(0.8571)
        model: [form.row.tr("URL"), form.row.tr("Application"), form.row.tr("Command")]
        currentIndex: form.type_index(form.row.draft_type)
        onActivated: {
            var i = currentIndex;
            form.row.draft_type = i === 1 ? "application" : (i === 2 ? "command" : "url");
        }
    }
    Caption {
        row: form.row
        objectName: "mode_caption"
        x: form.column_width + 32
        y: 62
        width: form.column_width
        text: form.row.tr("Mode")
    }
    SettingsComboBox {
        id: mode_box
        objectName: "mode_box"
        theme: form.row.theme
        framed: true
        x: form.column_width + 32
        y: 82
        width: form.column_width
        height: 31
        font.family: form.row.font_family
        font.pixelSize: form.row.px(0.8571)
        model: [form.row.tr("Execute"), form.row.tr("Search"), form.row.tr("Panel")]
        currentIndex: form.mode_index(form.row.draft_mode)
        onActivated: {
            var i = currentIndex;
            form.row.draft_mode = i === 1 ? "search" : (i === 2 ? "panel" : "execute");
        }
    }
    Text {
        objectName: "mode_hint"
        x: 16
        y: 116
        width: form.row.row_width - 32
        height: 20
        text: form.row.tr(form.mode_hint(form.row.draft_mode))
        textFormat: Text.PlainText
        color: form.hint_color
        font.family: form.row.font_family
        font.pixelSize: form.row.px(0.7143)
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Repeater {
        objectName: "shortcut_template_slot"
        model: form.row.draft_type === "url" ? 1 : 0
        delegate: SettingsShortcutFormField {
            row: form.row
            objectName: "shortcut_template_field"
            x: 16
            y: 142
            width: form.row ? form.row.row_width - 32 : 0
            label: form.row ? form.row.tr("URL template (include {{query}})") : ""
            text: form.row ? form.row.draft_template : ""
            onEdited: (value) => form.row.draft_template = value
        }
    }
    Repeater {
        objectName: "shortcut_target_slot"
        model: form.row.draft_type !== "url" ? 1 : 0
        delegate: SettingsShortcutFormField {
            row: form.row
            objectName: "shortcut_target_field"
            x: 16
            y: 142
            width: form.row ? form.row.row_width - 32 : 0
            label: form.row ? form.row.tr("Target path or command") : ""
            text: form.row ? form.row.draft_target : ""
            onEdited: (value) => form.row.draft_target = value
        }
    }
    SettingsShortcutFormField {
        row: form.row
        objectName: "arguments_field"
        x: 16
        y: 204
        width: form.column_width
        label: form.row.tr("Arguments")
        text: form.row.draft_arguments
        onEdited: (value) => form.row.draft_arguments = value
    }
    SettingsShortcutFormField {
        row: form.row
        objectName: "placeholder_field"
        x: form.column_width + 32
        y: 204
        width: form.column_width
        label: form.row.tr("Input placeholder")
        text: form.row.draft_placeholder
        onEdited: (value) => form.row.draft_placeholder = value
    }
    SettingsShortcutFormField {
        row: form.row
        objectName: "description_field"
        x: 16
        y: 266
        width: form.row.row_width - 130
        label: form.row.tr("Description")
        text: form.row.draft_description
        onEdited: (value) => form.row.draft_description = value
    }
    SettingsRowButton {
        objectName: "save_button"
        row: form.row
        x: form.row.row_width - 100
        y: 288
        width: 84
        text: form.row.tr("Save")
        text_color: form.row.accent_color
        onClicked: form.save()
    }
}
