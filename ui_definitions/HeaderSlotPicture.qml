import QtQuick

// A header slot's own picture; without one, the grey magnifier.
Item {
    id: slot_picture
    required property LauncherTheme theme
    required property string picture
    required property real fade
    opacity: fade
    Image {
        objectName: "header_slot_picture"
        anchors.fill: parent
        source: slot_picture.picture !== "" ? slot_picture.picture : slot_picture.theme.glyph_picture("magnify")
        sourceSize.width: 48
        sourceSize.height: 48
        fillMode: Image.PreserveAspectFit
        Accessible.role: Accessible.Graphic
    }
}
