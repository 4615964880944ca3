import QtQuick

// A caption over a framed one-line input; the frame takes the accent while the input has focus.
Item {
    id: field
    objectName: "shortcut_form_field"
    required property SettingsRowState row
    property string label: ""
    property string text: ""
    readonly property color accent: row ? row.accent_color : "transparent"
    readonly property color foreground: row ? row.theme.text_primary : "transparent"
    readonly property color idle_border: row ? row.theme.border : "transparent"
    readonly property alias input: field_input
    // Typing reports here; `text` stays bound to the draft that the instance shows.
    signal edited(string value)

    height: 54

    Text {
        objectName: "field_caption"
        width: field.width
        height: 18
        text: field.label
        textFormat: Text.PlainText
        color: field.foreground
        font.family: field.row ? field.row.font_family : ""
        font.pixelSize: field.row ? field.row.px(0.7857) : 12
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        objectName: "field_box"
        y: 20
        width: field.width
        height: 32
        color: field.row ? field.row.theme.field : "transparent"

        Rectangle {
            objectName: "field_frame"
            width: field.width
            height: 32
            color: field.row ? field.row.theme.field : "transparent"
            border.width: 1
            radius: 6
            border.color: field_input.activeFocus ? field.accent : field.idle_border

            Item {
                objectName: "field_clip"
                width: field.width
                height: 32
                clip: true

                TextInput {
                    id: field_input
                    objectName: "field_input"
                    x: 7
                    y: 1
                    width: field.width - 14
                    height: 30
                    text: field.text
                    onTextEdited: field.edited(text)
                    color: field.foreground
                    font.family: field.row ? field.row.font_family : ""
                    font.pixelSize: field.row ? field.row.px(0.8571) : 12
                    verticalAlignment: TextInput.AlignVCenter
                    selectionColor: field.accent
                    selectedTextColor: field.row ? field.row.theme.selection_text : "transparent"
                    selectByMouse: true
                    clip: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: field.label
                }
            }
        }
    }
}
