import QtQuick

// A button of the detail panel's action row: a glyph or the action's own picture and a short
// label. One look in each palette: hover and press change nothing.
Rectangle {
    id: button
    objectName: "detail_action_button"
    property var win: null
    property int action_index: 0
    readonly property var empty_action: ({ icon: "", glyph: "", id: "", section: "", shortcut: "", secondary: "", label: "" })
    readonly property var action_data: {
        if (!win || !win.view.detail.actions_model)
            return empty_action;
        var r = win.view.detail.actions_model.row(action_index, win.view.detail.actions_model.revision);
        return r ? r : empty_action;
    }
    readonly property bool has_glyph: action_data.glyph !== ""
    x: 20 + 104 * action_index
    y: win ? win.layout.detail_actions_area_height - 78 : 0
    width: 96
    height: 28
    radius: 8
    color: win ? win.theme.surface : "#EEEEF2"
    border.width: 1
    border.color: win ? win.theme.border : "#E1E1E8"

    MouseArea {
        objectName: "detail_action_touch"
        anchors.fill: parent
        onClicked: {
            if (button.win && button.win.view)
                button.win.view.detail_action_clicked(button.action_index);
        }
    }
    Image {
        objectName: "detail_action_glyph"
        x: 8
        y: 6
        width: 16
        height: 16
        visible: button.has_glyph
        source: button.has_glyph && button.win ? button.win.theme.glyph_picture(button.action_data.glyph) : ""
        sourceSize: Qt.size(32, 32)
        fillMode: Image.PreserveAspectFit
        Accessible.role: Accessible.Graphic
    }
    // The action's own picture, while it names no glyph; empty until it has been loaded.
    Loader {
        objectName: "detail_action_image_region"
        x: 8
        y: 6
        active: !button.has_glyph
        sourceComponent: Image {
            objectName: "detail_action_image"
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
        font.family: button.win ? button.win.view.font_family : ""
        font.pixelSize: button.win ? button.win.theme.rem(0.7143) : 9
        color: button.win ? button.win.theme.text_secondary : "#686873"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
