import QtQuick

// A value box between "-" and "+"; the buttons report step requests, never a number, and the
// bounds are the controller's business.
Item {
    id: editor
    objectName: "number_editor_root"
    required property SettingsRowState row
    readonly property color glyph_color: row.theme.text_primary

    width: row.row_width
    height: row.row_height

    Rectangle {
        objectName: "number_frame"
        x: editor.row.row_width - 210
        y: (editor.row.row_height - 32) / 2
        width: 190
        height: 32
        color: "transparent"

        Rectangle {
            objectName: "decrement_button"
            width: 32
            height: 32
            radius: 8
            color: decrement_click_area.containsMouse ? editor.row.theme.surface : "transparent"
            Text {
                objectName: "decrement_label"
                width: 32
                height: 32
                text: "-"
                textFormat: Text.PlainText
                font.family: editor.row.font_family
                font.pixelSize: editor.row.px(1.3571)
                color: editor.glyph_color
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            MouseArea {
                id: decrement_click_area
                objectName: "decrement_click_area"
                width: 32
                height: 32
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: editor.row.value_changed(editor.row.entry.key, "__decrement__")
            }
        }
        Rectangle {
            objectName: "number_value_box"
            x: 40
            width: 110
            height: 32
            radius: 8
            color: editor.row.theme.surface
            Text {
                objectName: "number_value_label"
                width: 110
                height: 32
                text: editor.row.entry.value
                textFormat: Text.PlainText
                font.family: editor.row.font_family
                font.pixelSize: editor.row.px(0.8571)
                color: editor.glyph_color
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        Rectangle {
            objectName: "increment_button"
            x: 158
            width: 32
            height: 32
            radius: 8
            color: increment_click_area.containsMouse ? editor.row.theme.surface : "transparent"
            Text {
                objectName: "increment_label"
                width: 32
                height: 32
                text: "+"
                textFormat: Text.PlainText
                font.family: editor.row.font_family
                font.pixelSize: editor.row.px(1.3571)
                color: editor.glyph_color
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            MouseArea {
                id: increment_click_area
                objectName: "increment_click_area"
                width: 32
                height: 32
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: editor.row.value_changed(editor.row.entry.key, "__increment__")
            }
        }
    }
}
