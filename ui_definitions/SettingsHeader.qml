import QtQuick
import Vemra.Ui

// The settings window's header: its title, which moves the window when dragged, and the close
// button.
Rectangle {
    id: header
    objectName: "header"
    required property SettingsViewModel view
    required property SettingsTheme theme
    required property real panel_width
    // The title was dragged: the window moves with the pointer.
    signal move_requested()

    x: 1
    y: 1
    width: header.panel_width - 2
    height: 58
    color: header.theme.card
    radius: header.view.edge_to_edge ? 0 : 11

    MouseArea {
        id: title_drag_area
        objectName: "title_drag_area"
        width: header.panel_width - 60
        height: 58
        property point press_point: Qt.point(0, 0)
        property bool moving: false
        onPressed: (mouse) => {
            press_point = Qt.point(mouse.x, mouse.y);
            moving = false;
        }
        onPositionChanged: (mouse) => {
            if (moving || !pressed)
                return;
            if (Math.abs(mouse.x - press_point.x) > 8 || Math.abs(mouse.y - press_point.y) > 8) {
                moving = true;
                header.move_requested();
            }
        }

        Text {
            objectName: "header_title"
            x: 22
            width: header.panel_width - 82
            height: 58
            text: header.theme.tr("Settings")
            textFormat: Text.PlainText
            font.family: header.view.font_family
            font.pixelSize: header.theme.px(1.2857)
            font.weight: Font.Normal
            color: header.theme.text_primary
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Rectangle {
        id: close_button
        objectName: "close_button"
        x: header.panel_width - 51
        y: 12
        width: 32
        height: 32
        radius: 8
        color: close_touch.containsMouse ? header.theme.surface : "transparent"

        Text {
            objectName: "close_glyph"
            width: 32
            height: 32
            text: "×"
            textFormat: Text.PlainText
            font.family: header.view.font_family
            font.pixelSize: header.theme.px(1.5714)
            color: header.theme.text_secondary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        MouseArea {
            id: close_touch
            objectName: "close_touch_area"
            width: 32
            height: 32
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: header.view.close_requested()
        }
    }
}
