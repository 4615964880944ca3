import QtQuick

// Click to record: the next modifier combination, or two taps of Ctrl within 500 ms, becomes a
// hotkey text that is reported; the stored value shows again until the controller applies it.
Item {
    id: editor
    objectName: "hotkey_field_root"
    required property SettingsRowState row
    readonly property bool recording: row.hotkey_recording

    width: row.row_width
    height: row.row_height

    function special_name(key) {
        switch (key) {
        case Qt.Key_Control: case Qt.Key_Alt: case Qt.Key_AltGr: case Qt.Key_Shift:
        case Qt.Key_Meta: case Qt.Key_Super_L: case Qt.Key_Super_R: case Qt.Key_Escape:
            return "";
        case Qt.Key_Space: return "Space";
        case Qt.Key_Plus: return "Plus";
        case Qt.Key_Return: case Qt.Key_Enter: return "Enter";
        case Qt.Key_Tab: case Qt.Key_Backtab: return "Tab";
        case Qt.Key_Backspace: return "Backspace";
        case Qt.Key_Delete: return "Delete";
        case Qt.Key_Insert: return "Insert";
        case Qt.Key_Home: return "Home";
        case Qt.Key_End: return "End";
        case Qt.Key_PageUp: return "PageUp";
        case Qt.Key_PageDown: return "PageDown";
        case Qt.Key_Up: return "Up";
        case Qt.Key_Down: return "Down";
        case Qt.Key_Left: return "Left";
        case Qt.Key_Right: return "Right";
        }
        if (key >= Qt.Key_F1 && key <= Qt.Key_F24)
            return "F" + (key - Qt.Key_F1 + 1);
        return null;
    }
    // The name of the pressed key in a hotkey text; empty for modifiers, Escape and keys without
    // a text.
    function hotkey_key_name(key, text) {
        var special = special_name(key);
        if (special !== null)
            return special;
        if (text === " ")
            return "Space";
        if (text === "+")
            return "Plus";
        // With Ctrl held the event text is a control character; the key itself names it.
        if ((text === "" || text.charCodeAt(0) < 0x20 || text.charCodeAt(0) === 0x7f) && key >= 0x21 && key <= 0x7e)
            return String.fromCharCode(key);
        if (text !== "" && text.charCodeAt(0) < 0x20)
            return "";
        return text;
    }
    function report_double_ctrl_hotkey() {
        row.value_changed(row.entry.key, "Ctrl+Ctrl");
    }
    // Returns whether the key is consumed: exactly when the field was recording.
    function record_hotkey_key(event) {
        var was_recording = row.hotkey_recording;
        var alt = (event.modifiers & Qt.AltModifier) !== 0;
        var ctrl = (event.modifiers & Qt.ControlModifier) !== 0;
        var shift = (event.modifiers & Qt.ShiftModifier) !== 0;
        var meta = (event.modifiers & Qt.MetaModifier) !== 0;
        var repeat = event.isAutoRepeat;
        if (row.hotkey_recording && !repeat && event.key === Qt.Key_Escape && !alt && !ctrl && !shift && !meta) {
            row.hotkey_recording = false;
            row.hotkey_ctrl_tap_pending = false;
        }
        if (row.hotkey_recording && !repeat && event.key === Qt.Key_Control && !alt && !shift && !meta) {
            if (row.hotkey_ctrl_tap_pending) {
                report_double_ctrl_hotkey();
                row.hotkey_recording = false;
                row.hotkey_ctrl_tap_pending = false;
            } else {
                row.hotkey_ctrl_tap_pending = true;
            }
        }
        var name = row.hotkey_recording && !repeat ? hotkey_key_name(event.key, event.text) : "";
        if (row.hotkey_recording && (alt || ctrl || shift || meta) && name !== "") {
            var value = (ctrl ? "Ctrl+" : "") + (alt ? "Alt+" : "") + (shift ? "Shift+" : "") + (meta ? "Win+" : "") + name;
            row.value_changed(row.entry.key, value);
            row.hotkey_recording = false;
            row.hotkey_ctrl_tap_pending = false;
        }
        return was_recording;
    }

    Timer {
        id: hotkey_tap_timer
        objectName: "hotkey_tap_timer"
        interval: 500
        repeat: false
        running: editor.row.hotkey_recording && editor.row.hotkey_ctrl_tap_pending
        onTriggered: editor.row.hotkey_ctrl_tap_pending = false
    }

    Rectangle {
        objectName: "hotkey_frame"
        x: editor.row.row_width - 320
        y: (editor.row.row_height - 38) / 2
        width: 300
        height: 38
        radius: 8
        border.width: 1
        color: editor.row.theme.field
        border.color: editor.recording ? editor.row.accent_color : editor.row.theme.border

        Text {
            objectName: "hotkey_label"
            x: 10
            width: 280
            height: 38
            text: editor.recording ? editor.row.tr("Press a modifier and key, tap Ctrl twice, or Escape to cancel")
                                   : editor.row.entry.value
            textFormat: Text.PlainText
            font.family: editor.row.font_family
            font.pixelSize: editor.row.px(0.8571)
            color: editor.recording ? editor.row.accent_color : editor.row.theme.text_primary
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            // The recording prompt is longer than the field: it takes a second line.
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            lineHeight: 0.9
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        FocusScope {
            id: hotkey_key_handler
            objectName: "hotkey_key_handler"
            width: 300
            height: 38
            Keys.onPressed: (event) => { event.accepted = editor.record_hotkey_key(event); }
        }
        MouseArea {
            objectName: "hotkey_click_area"
            width: 300
            height: 38
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                editor.row.hotkey_recording = true;
                editor.row.hotkey_ctrl_tap_pending = false;
                hotkey_key_handler.forceActiveFocus();
            }
        }
    }
}
