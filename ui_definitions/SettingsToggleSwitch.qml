import QtQuick

// An on/off switch; a click reports the opposite of the entry's value and moves nothing itself.
Item {
    id: editor
    objectName: "toggle_switch"
    required property SettingsRowState row
    readonly property bool on: row.entry.value === "true"
    property real toggle_knob_x: on ? 23 : 3

    width: row.row_width
    height: row.row_height

    Behavior on toggle_knob_x {
        enabled: editor.row.animations_enabled
        NumberAnimation { duration: 120; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }

    Rectangle {
        id: toggle_track
        objectName: "toggle_track"
        x: editor.row.row_width - 66
        y: (editor.row.row_height - 28) / 2
        width: 46
        height: 28
        radius: 14
        color: editor.on ? editor.row.accent_color : editor.row.theme.switch_off
        Behavior on color {
            enabled: editor.row.animations_enabled
            ColorAnimation { duration: 120; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }

        Rectangle {
            objectName: "toggle_knob"
            x: editor.toggle_knob_x
            y: 3
            width: 22
            height: 22
            radius: 11
            color: "#FFFFFF"
        }
        MouseArea {
            objectName: "toggle_click_area"
            width: 46
            height: 28
            cursorShape: Qt.PointingHandCursor
            onClicked: editor.row.value_changed(editor.row.entry.key, editor.row.entry.value === "true" ? "false" : "true")
        }
    }
}
