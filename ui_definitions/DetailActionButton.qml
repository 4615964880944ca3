import QtQuick

// A button under the detail blocks.
Rectangle {
    id: button
    objectName: "detail_action_button"
    property var win: null
    property int action_index: 0
    readonly property var action: win && win.detail_actions_model
        ? win.detail_actions_model.row(action_index, win.detail_actions_model.revision)
        : ({ icon: "", glyph: "", id: "", section: "", shortcut: "", secondary: "", label: "" })
    x: 20 + action_index * 136
    y: win ? win.detail_actions_area_height - 92 : 0
    width: 128
    height: 32
    radius: 8
    color: touch.containsMouse && win ? win.c_surface : "transparent"
    border.width: 1
    border.color: win ? win.c_border : "transparent"
    Image {
        x: 8
        y: 8
        width: 16
        height: 16
        source: button.action.glyph !== "" && button.win ? button.win.glyph_picture(button.action.glyph) : button.action.icon
        sourceSize: Qt.size(32, 32)
        fillMode: Image.PreserveAspectFit
        Accessible.role: Accessible.Graphic
    }
    Text {
        x: 30
        width: parent.width - 38
        height: 32
        text: button.action.label
        textFormat: Text.PlainText
        font.family: button.win ? button.win.font_family : ""
        font.pixelSize: button.win ? button.win.rem(0.8571) : 12
        color: button.win ? button.win.c_text_primary : "transparent"
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.win.bridge.detail_action_clicked(button.action_index)
    }
}
