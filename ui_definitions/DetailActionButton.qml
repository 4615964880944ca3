pragma ComponentBehavior: Bound
import QtQuick
import Vemra.Ui

// A button of the detail panel's action row, a delegate of its actions' Repeater: a glyph or the
// action's own picture and a short label. One look in each palette: hover and press change
// nothing.
Rectangle {
    id: button
    objectName: "detail_action_button"
    required property int index
    required property LauncherViewModel view
    required property LauncherLayout layout
    required property LauncherTheme theme
    readonly property int action_index: index
    readonly property RecordListBase actions: view.detail.actions_model
    readonly property var empty_action: ({ icon: "", glyph: "", id: "", section: "", shortcut: "", secondary: "", label: "" })
    readonly property var action_data: {
        if (!actions)
            return empty_action;
        var r = actions.row(action_index, actions.revision);
        return r ? r : empty_action;
    }
    readonly property bool has_glyph: action_data.glyph !== ""
    x: 20 + 104 * action_index
    y: layout.detail_actions_area_height - 78
    width: 96
    height: 28
    radius: 8
    color: theme.surface
    border.width: 1
    border.color: theme.border

    MouseArea {
        objectName: "detail_action_touch"
        anchors.fill: parent
        onClicked: button.view.detail_action_clicked(button.action_index)
    }
    Image {
        objectName: "detail_action_glyph"
        x: 8
        y: 6
        width: 16
        height: 16
        visible: button.has_glyph
        source: button.has_glyph ? button.theme.glyph_picture(button.action_data.glyph) : ""
        sourceSize.width: 32
        sourceSize.height: 32
        fillMode: Image.PreserveAspectFit
        Accessible.role: Accessible.Graphic
    }
    // The action's own picture, while it names no glyph; empty until it has been loaded.
    Repeater {
        objectName: "detail_action_image_region"
        model: button.has_glyph ? 0 : 1
        delegate: Image {
            objectName: "detail_action_image"
            x: 8
            y: 6
            width: 16
            height: 16
            source: button.action_data.icon
            fillMode: Image.PreserveAspectFit
            Accessible.role: Accessible.Graphic
        }
    }
    Text {
        objectName: "detail_action_label"
        x: 28
        width: 60
        height: 28
        text: button.action_data.label
        textFormat: Text.PlainText
        font.family: button.view.font_family
        font.pixelSize: button.theme.rem(0.7143)
        color: button.theme.text_secondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
