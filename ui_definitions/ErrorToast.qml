import QtQuick
import Vemra.Ui

// A failed launch, on one line near the bottom of the window; it stays until the
// application clears `error_text`.
Item {
    id: toast
    required property LauncherViewModel view
    required property LauncherTheme theme
    Rectangle {
        objectName: "error_toast"
        x: 18
        y: toast.height - 38
        width: toast.width - 36
        height: 26
        radius: 6
        color: toast.theme.error_surface
        border.width: 1
        border.color: toast.theme.error_border
        Text {
            objectName: "error_toast_message"
            x: 8
            width: toast.width - 52
            height: 26
            text: toast.theme.tr("Could not open application") + ": " + toast.view.error_text
            textFormat: Text.PlainText
            font.family: toast.view.font_family
            font.pixelSize: toast.theme.rem(0.7857)
            color: toast.theme.error_text
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
