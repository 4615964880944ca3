pragma ComponentBehavior: Bound
import QtQuick
import Vemra.Ui

// One setting row: title, description and at most one editor chosen by the entry's kind. The
// row's SettingsRowState holds what its editors share (the text draft, the shortcut form and its
// drafts, the hotkey recording) and is their only way to the window.
Item {
    id: entry_row
    objectName: "entry_row"
    required property SettingsViewModel view
    required property SettingsTheme theme
    required property real row_width
    // The delegate's place in the entry model.
    required property int index
    readonly property int row_index: index

    SettingsRowState {
        id: row_state
        view: entry_row.view
        theme: entry_row.theme
        index: entry_row.index
        row_width: entry_row.row_width
        row_height: entry_row.row_height
        texts_extra: entry_row.texts_extra
    }
    readonly property var entry: row_state.entry
    property alias value_draft: row_state.value_draft
    property alias text_scroll: row_state.text_scroll
    property alias shortcut_form_open: row_state.shortcut_form_open
    property alias draft_arguments: row_state.draft_arguments
    property alias draft_description: row_state.draft_description
    property alias draft_mode: row_state.draft_mode
    property alias draft_name: row_state.draft_name
    property alias draft_placeholder: row_state.draft_placeholder
    property alias draft_prefix: row_state.draft_prefix
    property alias draft_type: row_state.draft_type
    property alias draft_target: row_state.draft_target
    property alias draft_template: row_state.draft_template
    property alias hotkey_recording: row_state.hotkey_recording
    property alias hotkey_ctrl_tap_pending: row_state.hotkey_ctrl_tap_pending

    readonly property string kind: entry.kind
    // A row grows when its title or its description needs more lines than fit, so that no text
    // is cut short in any language; what sits below the title moves down with it.
    readonly property real title_extra: Math.max(0, Math.ceil(title_measure.implicitHeight) - 22)
    // A full-width description has a box of its own above the folder field.
    readonly property real wide_description_extra: full_width_texts
        ? Math.max(0, Math.ceil(description_measure.implicitHeight) - 24) : 0
    // How far an editor below the texts moves down.
    readonly property real texts_extra: title_extra + wide_description_extra
    readonly property bool description_grows: !full_width_texts && kind !== "shortcut" && kind !== "shortcut-add"
    readonly property real row_height: texts_extra + (description_grows
        ? Math.max(base_height, 43 + Math.ceil(description_measure.implicitHeight)) : base_height)
    readonly property real base_height: {
        if (kind === "shortcut" || kind === "shortcut-add")
            return shortcut_form_open ? 412 : 70;
        if (kind === "directory-add")
            return 112;
        if (kind === "directory")
            return 98;
        if (kind === "text" || kind === "secret")
            return 92;
        if (kind === "priority-heading")
            return 60;
        if (kind === "priority-reset")
            return 64;
        return 76;
    }
    readonly property bool is_priority: kind === "priority"
    readonly property bool full_width_texts: kind === "directory" || kind === "directory-add" || kind === "priority-heading"
    property bool drop_after: false
    readonly property real title_x: is_priority ? 44 : 16
    readonly property real description_x: title_x
    readonly property real title_y: full_width_texts ? 9 : 13
    readonly property real description_y: (full_width_texts ? 32 : 37) + title_extra
    readonly property real text_width: full_width_texts ? row_width - 32
        : (is_priority ? Math.max(row_width - 145, 220) : Math.max(row_width - 390, 220))

    width: row_width
    height: row_height

    // ---- element tree
    Rectangle {
        objectName: "row_background"
        width: entry_row.row_width
        height: entry_row.row_height
        color: "transparent"
    }
    Item {
        opacity: 0.72
        Rectangle {
            objectName: "row_separator"
            x: 16
            y: entry_row.row_height - 1
            width: entry_row.row_width - 32
            height: 1
            color: row_state.theme.border
        }
    }

    Repeater {
        objectName: "priority_drag_source_tint"
        model: entry_row.is_priority && priority_grip_mouse.drag.active ? 1 : 0
        delegate: Rectangle {
            objectName: "priority_drag_source_tint_rect"
            x: 40
            y: 2
            width: entry_row.row_width - 49
            height: entry_row.row_height - 4
            radius: 8
            color: row_state.accent_color
            opacity: 0.08
        }
    }
    Repeater {
        objectName: "priority_drop_half_tint"
        model: entry_row.is_priority && priority_drop_area.accepted_drag ? 1 : 0
        delegate: Rectangle {
            objectName: "priority_drop_half_tint_rect"
            x: 40
            y: entry_row.drop_after ? entry_row.row_height / 2 : 2
            width: entry_row.row_width - 49
            height: entry_row.row_height / 2 - 2
            radius: 8
            color: row_state.accent_color
            opacity: 0.10
        }
    }

    Text {
        id: title_measure
        visible: false
        width: entry_row.text_width
        text: entry_row.entry.title
        textFormat: Text.PlainText
        font.family: row_state.font_family
        font.pixelSize: row_state.px(entry_row.kind === "priority-heading" ? 1.0714 : 1)
        wrapMode: Text.Wrap
    }
    Text {
        objectName: "title_text"
        x: entry_row.title_x
        y: entry_row.title_y
        width: entry_row.text_width
        height: 22 + entry_row.title_extra
        text: entry_row.entry.title
        textFormat: Text.PlainText
        font.family: row_state.font_family
        font.pixelSize: row_state.px(entry_row.kind === "priority-heading" ? 1.0714 : 1)
        font.weight: Font.Normal
        color: row_state.theme.text_primary
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        id: description_measure
        visible: false
        width: entry_row.text_width
        text: entry_row.entry.description
        textFormat: Text.PlainText
        font.family: row_state.font_family
        font.pixelSize: row_state.px(0.7857)
        wrapMode: Text.WordWrap
    }
    Text {
        objectName: "description_text"
        x: entry_row.description_x
        y: entry_row.description_y
        width: entry_row.text_width
        height: entry_row.full_width_texts ? 24 + entry_row.wide_description_extra
            : entry_row.row_height - 43 - entry_row.title_extra
        text: entry_row.entry.description
        textFormat: Text.PlainText
        font.family: row_state.font_family
        font.pixelSize: row_state.px(0.7857)
        color: row_state.theme.text_secondary
        verticalAlignment: Text.AlignTop
        wrapMode: Text.WordWrap
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // ---- the editor slot: at most one of these exists
    Repeater {
        objectName: "toggle_editor"
        model: entry_row.kind === "toggle" ? 1 : 0
        delegate: SettingsToggleSwitch { row: row_state }
    }
    Repeater {
        objectName: "number_editor"
        model: entry_row.kind === "number" ? 1 : 0
        delegate: SettingsNumberEditor { row: row_state }
    }
    Repeater {
        objectName: "choice_editor"
        model: entry_row.kind === "choice" ? 1 : 0
        delegate: SettingsChoiceEditor { row: row_state }
    }
    Repeater {
        objectName: "priority_position_label_slot"
        model: entry_row.is_priority ? 1 : 0
        delegate: Rectangle {
            objectName: "priority_position_box"
            x: entry_row.row_width - 66
            y: (entry_row.row_height - 32) / 2
            width: 50
            height: 32
            color: "transparent"
            Text {
                objectName: "priority_position_label"
                width: 50
                height: 32
                text: entry_row.entry.value
                textFormat: Text.PlainText
                font.family: row_state.font_family
                font.pixelSize: row_state.px(0.8571)
                color: row_state.theme.text_secondary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
    Repeater {
        objectName: "priority_reset_editor"
        model: entry_row.kind === "priority-reset" ? 1 : 0
        delegate: SettingsRowButton {
            objectName: "priority_reset_button"
            row: row_state
            x: entry_row.row_width - 174
            y: (entry_row.row_height - 32) / 2
            width: 158
            text: row_state.tr("Reset")
            text_color: row_state.accent_color
            onClicked: row_state.value_changed(entry_row.entry.key, "__reset__")
        }
    }
    Repeater {
        objectName: "action_editor"
        model: entry_row.kind === "action" ? 1 : 0
        delegate: SettingsRowButton {
            objectName: "action_button"
            row: row_state
            x: entry_row.row_width - 210
            y: (entry_row.row_height - 32) / 2
            width: 190
            text: entry_row.entry.value
            text_color: row_state.accent_color
            onClicked: row_state.value_changed(entry_row.entry.key, "__action__")
        }
    }
    Repeater {
        objectName: "text_editor"
        model: entry_row.kind === "text" || entry_row.kind === "secret" ? 1 : 0
        delegate: SettingsTextEditor { row: row_state }
    }
    Repeater {
        objectName: "directory_editor"
        model: entry_row.kind === "directory" || entry_row.kind === "directory-add" ? 1 : 0
        delegate: SettingsDirectoryEditor { row: row_state }
    }
    Repeater {
        objectName: "hotkey_editor"
        model: entry_row.kind === "hotkey" ? 1 : 0
        delegate: SettingsHotkeyField { row: row_state }
    }
    Repeater {
        objectName: "shortcut_editor"
        model: entry_row.kind === "shortcut" || entry_row.kind === "shortcut-add" ? 1 : 0
        delegate: SettingsShortcutEditor { row: row_state }
    }

    // ---- priority rows: drop target, insertion line and grip
    DropArea {
        id: priority_drop_area
        objectName: "priority_drop_area"
        width: entry_row.row_width
        height: entry_row.row_height
        enabled: entry_row.is_priority
        property bool accepted_drag: false

        // An internal drag carries its text on the grip; one from elsewhere in its data.
        function payload(drag) {
            var source = drag.source;
            if (source && source.priority_drag_payload !== undefined)
                return source.priority_drag_payload;
            return { has_text: drag.hasText, text: drag.hasText ? drag.text : "" };
        }
        function judge(drag) {
            entry_row.drop_after = drag.y >= entry_row.row_height / 2;
            var data = payload(drag);
            var ok = row_state.can_drop_priority(data.has_text, data.text, entry_row.entry.key);
            accepted_drag = ok;
            if (ok) {
                drag.accept(Qt.MoveAction);
            } else {
                drag.accepted = false;
            }
        }
        onEntered: (drag) => judge(drag)
        onPositionChanged: (drag) => judge(drag)
        onExited: accepted_drag = false
        onDropped: (drop) => {
            accepted_drag = false;
            var after = drop.y >= entry_row.row_height / 2;
            var data = payload(drop);
            row_state.priority_dropped(data.has_text, data.text, entry_row.entry.key, after);
            drop.accept(Qt.MoveAction);
        }
        onEnabledChanged: if (!enabled) accepted_drag = false
    }
    Repeater {
        objectName: "priority_drop_line"
        model: entry_row.is_priority && priority_drop_area.accepted_drag ? 1 : 0
        delegate: Rectangle {
            objectName: "priority_drop_line_rect"
            x: 40
            y: entry_row.drop_after ? entry_row.row_height - 3 : 0
            width: entry_row.row_width - 49
            height: 3
            radius: 2
            color: row_state.accent_color
        }
    }

    Item {
        objectName: "priority_grip_group"
        visible: entry_row.is_priority
        Item {
            id: priority_grip
            objectName: "priority_grip"
            x: 14
            y: (entry_row.row_height - 30) / 2
            width: 26
            height: 30
            enabled: entry_row.is_priority

            Repeater {
                model: [Qt.point(3, 4), Qt.point(10, 4), Qt.point(3, 12), Qt.point(10, 12), Qt.point(3, 20), Qt.point(10, 20)]
                delegate: Rectangle {
                    id: grip_dot
                    objectName: "priority_grip_dot"
                    required property point modelData
                    x: grip_dot.modelData.x
                    y: grip_dot.modelData.y
                    width: 3
                    height: 3
                    radius: 2
                    color: row_state.theme.text_secondary
                }
            }

            // What moves with the pointer during a drag; the row itself stays in place.
            Item {
                id: drag_proxy
                objectName: "priority_drag_proxy"
                width: 26
                height: 30
                readonly property var priority_drag_payload: ({ has_text: entry_row.entry.has_drag_text, text: entry_row.entry.drag_text })
                Drag.active: priority_grip_mouse.drag.active
                Drag.source: drag_proxy
                Drag.hotSpot.x: 13
                Drag.hotSpot.y: 15
                Drag.supportedActions: Qt.MoveAction
                Drag.proposedAction: Qt.MoveAction
                Drag.mimeData: ({ "text/plain": entry_row.entry.drag_text })
                Drag.onDragFinished: reset_position()
                Drag.onActiveChanged: if (!Drag.active) reset_position()
                function reset_position() {
                    x = 0;
                    y = 0;
                }
            }

            MouseArea {
                id: priority_grip_mouse
                objectName: "priority_grip_area"
                width: 26
                height: 30
                // A grip without drag data starts no drag.
                drag.target: entry_row.entry.has_drag_text ? drag_proxy : null
                drag.threshold: 8
                drag.smoothed: false
                cursorShape: drag.active ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                onReleased: if (drag_proxy.Drag.active) drag_proxy.Drag.drop()
            }
        }
    }
}
