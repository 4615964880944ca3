import QtQuick

// The window's own 28-pixel push button: a rounded background under the pointer, a centred
// label and a click area. No pressed, disabled or focus look.
Rectangle {
    id: button
    objectName: "row_button"
    required property SettingsRowState row
    property string text: ""
    required property color text_color
    signal clicked()

    height: 28
    radius: 6
    color: row_button_click_area.containsMouse && button.row ? button.row.theme.surface : "transparent"

    Text {
        objectName: "row_button_label"
        width: button.width
        height: 28
        text: button.text
        textFormat: Text.PlainText
        font.family: button.row ? button.row.font_family : ""
        font.pixelSize: button.row ? button.row.px(0.7857) : 12
        color: button.text_color
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        id: row_button_click_area
        objectName: "row_button_click_area"
        width: button.width
        height: 28
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
