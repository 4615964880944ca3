import QtQuick
import Vemra.Ui

// What a setting row's editors share, held by the row and handed to each editor as `row`: the
// row's record (adopted only when the model says it changed: its serial moved on), size and look,
// the text draft, the shortcut form and its drafts, the hotkey recording, and the row's calls up
// to the view model.
QtObject {
    id: row_state
    required property SettingsViewModel view
    required property SettingsTheme theme
    // The row's place in the view model's entries.
    required property int index
    // The row's size, and how far an editor below the texts moves down.
    required property real row_width
    required property real row_height
    required property real texts_extra

    readonly property var empty_entry: ({
        section: "", option_labels: [], option_values: [], description: "", has_drag_text: false,
        drag_text: "", key: "", kind: "", shortcut_arguments: "", shortcut_description: "",
        shortcut_mode: "", shortcut_name: "", shortcut_placeholder: "", shortcut_prefix: "",
        shortcut_type: "", shortcut_target: "", shortcut_template: "", title: "", value: "",
        selected_index: 0, maximum: 0, minimum: 0, step: 0, row_serial: 0
    })
    // The row's record as a plain object, read again whenever the entries change.
    readonly property var record: view.entries ? view.entries.row(index, view.entries.revision) : null
    property var entry: empty_entry
    property real seen_serial: -1
    readonly property real record_serial: record ? record.row_serial : -1
    readonly property string kind: entry.kind

    readonly property color accent_color: view.accent_color
    readonly property bool animations_enabled: view.animations_enabled
    readonly property string font_family: view.font_family

    property string value_draft: entry.value
    property real text_scroll: 4
    property bool shortcut_form_open: false
    property string draft_arguments: entry.shortcut_arguments
    property string draft_description: entry.shortcut_description
    property string draft_mode: entry.shortcut_mode
    property string draft_name: entry.shortcut_name
    property string draft_placeholder: entry.shortcut_placeholder
    property string draft_prefix: entry.shortcut_prefix
    property string draft_type: entry.shortcut_type
    property string draft_target: entry.shortcut_target
    property string draft_template: entry.shortcut_template
    property bool hotkey_recording: false
    property bool hotkey_ctrl_tap_pending: false

    // The global hotkey is paused while the field records, so the keys it records do not also
    // show the launcher; a recording the window ends (hidden, another page) stops here too.
    onHotkey_recordingChanged: view.hotkey_recording_changed(hotkey_recording)
    readonly property Connections recording_end: Connections {
        target: row_state.view
        function onHotkey_recording_ended() {
            row_state.hotkey_recording = false;
            row_state.hotkey_ctrl_tap_pending = false;
        }
    }

    onRecord_serialChanged: adopt_record()
    Component.onCompleted: adopt_record()

    function adopt_record() {
        var r = record ? record : empty_entry;
        if (r.row_serial === seen_serial)
            return;
        var first = seen_serial < 0;
        seen_serial = r.row_serial;
        entry = r;
        if (!first)
            entry_replaced();
    }
    // A rewritten record drops what the user had under way in this row.
    function entry_replaced() {
        value_draft = entry.value;
        shortcut_form_open = false;
        hotkey_recording = false;
        load_shortcut_form();
    }
    function load_shortcut_form() {
        draft_name = entry.shortcut_name;
        draft_prefix = entry.shortcut_prefix;
        draft_placeholder = entry.shortcut_placeholder;
        draft_type = entry.shortcut_type;
        draft_mode = entry.shortcut_mode;
        draft_template = entry.shortcut_template;
        draft_target = entry.shortcut_target;
        draft_arguments = entry.shortcut_arguments;
        draft_description = entry.shortcut_description;
    }
    function px(factor) {
        return theme.px(factor);
    }
    function tr(source) {
        return theme.tr(source);
    }

    // ---- the row's calls, forwarded unchanged to the view model
    function value_changed(key, value) {
        view.setting_changed(key, value);
    }
    function browse_requested(key) {
        view.browse_folder(key);
    }
    function can_drop_priority(has_text, text, key) {
        return view.can_drop_priority(has_text, text, key);
    }
    function priority_dropped(has_text, text, key, after) {
        view.priority_dropped(has_text, text, key, after);
    }
    function shortcut_delete_requested(index) {
        view.shortcut_deleted(index);
    }
    function shortcut_save_requested(index, fields) {
        view.shortcut_saved(index, fields);
    }
}
