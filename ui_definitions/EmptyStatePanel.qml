import QtQuick

// Shown over the content area when a query found nothing.
Rectangle {
    id: panel
    objectName: "empty_state"
    property var win: null
    color: win ? win.c_background : "transparent"
    MouseArea {
        anchors.fill: parent
        onClicked: {
            if (panel.win && panel.win.empty_state_title !== "")
                panel.win.bridge.empty_state_clicked();
        }
    }
    Image {
        id: empty_glyph
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height / 2 - 60
        width: 44
        height: 44
        source: panel.win ? (panel.win.empty_state_image !== "" ? panel.win.empty_state_image
                             : panel.win.glyph_picture(panel.win.empty_state_glyph !== "" ? panel.win.empty_state_glyph : "magnify")) : ""
        sourceSize: Qt.size(88, 88)
        fillMode: Image.PreserveAspectFit
        Accessible.role: Accessible.Graphic
    }
    Text {
        objectName: "empty_state_title"
        anchors.horizontalCenter: parent.horizontalCenter
        y: empty_glyph.y + 56
        width: parent.width - 40
        horizontalAlignment: Text.AlignHCenter
        text: panel.win ? (panel.win.empty_state_title !== "" ? panel.win.empty_state_title : panel.win.tr("No results")) : ""
        textFormat: Text.PlainText
        font.family: panel.win ? panel.win.font_family : ""
        font.pixelSize: panel.win ? panel.win.rem(1.0714) : 15
        color: panel.win ? panel.win.c_text_secondary : "transparent"
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        y: empty_glyph.y + 80
        width: parent.width - 40
        horizontalAlignment: Text.AlignHCenter
        visible: text !== ""
        text: panel.win ? panel.win.empty_state_hint : ""
        textFormat: Text.PlainText
        font.family: panel.win ? panel.win.font_family : ""
        font.pixelSize: panel.win ? panel.win.rem(0.8571) : 12
        color: panel.win ? panel.win.c_text_tertiary : "transparent"
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
