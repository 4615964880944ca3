pragma ComponentBehavior: Bound
import QtQuick

// A framed one-line field; "Apply" shows while the typed text differs from the value and is the
// only way to report it. A "secret" row masks what is typed.
Item {
    id: editor
    objectName: "text_editor_root"
    required property SettingsRowState row
    readonly property bool text_changed: row.value_draft !== row.entry.value
    readonly property real text_preferred_width: text_input.contentWidth

    width: row.row_width
    height: row.row_height

    // Keeps the caret between 5 and 217 px from the frame's left edge.
    function scroll_text_to_cursor(c) {
        var s = row.text_scroll;
        if (s + c < 5)
            row.text_scroll = 5 - c;
        else if (s + c > 217)
            row.text_scroll = 218 - c - 1;
    }

    Rectangle {
        objectName: "text_frame"
        x: editor.row.row_width - 320
        y: (editor.row.row_height - 32) / 2
        width: 300
        height: 32
        radius: 8
        border.width: 1
        color: editor.row.theme.field
        border.color: editor.row.theme.border

        Item {
            objectName: "text_clip"
            width: 300
            height: 32
            clip: true

            TextInput {
                id: text_input
                objectName: "text_input"
                x: editor.row.text_scroll
                y: 1
                width: Math.max(editor.text_preferred_width, 214)
                height: 30
                text: editor.row.value_draft
                onTextEdited: editor.row.value_draft = text
                autoScroll: false
                readOnly: false
                wrapMode: TextInput.NoWrap
                echoMode: editor.row.kind === "secret" ? TextInput.Password : TextInput.Normal
                font.family: editor.row.font_family
                font.pixelSize: editor.row.px(0.8571)
                color: editor.row.theme.text_primary
                verticalAlignment: TextInput.AlignVCenter
                horizontalAlignment: TextInput.AlignLeft
                selectionColor: editor.row.accent_color
                selectedTextColor: editor.row.theme.selection_text
                selectByMouse: true
                cursorDelegate: Rectangle {
                    width: 1
                    color: text_input.color
                    visible: text_input.activeFocus
                }
                onCursorRectangleChanged: editor.scroll_text_to_cursor(cursorRectangle.x)
                Accessible.role: Accessible.EditableText
                Accessible.passwordEdit: editor.row.kind === "secret"
                Accessible.name: editor.row.entry.title
            }

            Repeater {
                objectName: "apply_button"
                model: editor.text_changed ? 1 : 0
                delegate: Rectangle {
                    objectName: "apply_button_rect"
                    x: 230
                    width: 62
                    height: 32
                    radius: 8
                    color: apply_click_area.containsMouse ? editor.row.theme.surface : "transparent"
                    Text {
                        objectName: "apply_label"
                        width: 62
                        height: 32
                        text: editor.row.tr("Apply")
                        textFormat: Text.PlainText
                        font.family: editor.row.font_family
                        font.pixelSize: editor.row.px(0.7857)
                        color: editor.row.accent_color
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    MouseArea {
                        id: apply_click_area
                        objectName: "apply_click_area"
                        width: 62
                        height: 32
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: editor.row.value_changed(editor.row.entry.key, editor.row.value_draft)
                    }
                }
            }
        }
    }
}
