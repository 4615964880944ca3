import QtQuick

// A header slot's own picture; without one, the grey magnifier.
Item {
    property var win: null
    property string picture: ""
    property real fade: 1
    opacity: fade
    Image {
        anchors.fill: parent
        source: parent.picture !== "" ? parent.picture : (parent.win ? parent.win.theme.glyph_picture("magnify") : "")
        sourceSize: Qt.size(48, 48)
        fillMode: Image.PreserveAspectFit
        Accessible.role: Accessible.Graphic
    }
}
