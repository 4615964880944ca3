import QtQuick

// The error message, floating over the bottom of the panel.
Item {
    id: toast
    property var win: null
    Rectangle {
        objectName: "error_toast"
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - height - 44
        width: Math.min(parent.width - 48, message.implicitWidth + 32)
        height: 32
        radius: 8
        color: toast.win ? toast.win.c_error_surface : "transparent"
        border.width: 1
        border.color: "#B85C5C"
        Text {
            id: message
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            text: toast.win ? toast.win.error_text : ""
            textFormat: Text.PlainText
            font.family: toast.win ? toast.win.font_family : ""
            font.pixelSize: toast.win ? toast.win.rem(0.8571) : 12
            color: "#D96C6C"
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
