pragma ComponentBehavior: Bound
import QtQuick
import Vemra.Ui

// Stands in the results area when a typed query (or a session) found nothing: a picture, a
// title and an optional hint, in a 160-high box centred in the area. A click opens the
// provider's empty-state item, when the answer supplied one.
Item {
    id: panel
    objectName: "empty_state"
    required property LauncherViewModel view
    required property LauncherLayout layout
    required property LauncherTheme theme
    readonly property EmptyState content: view.empty_state
    readonly property real inner_width: layout.panel_inner_width
    readonly property real box_width: inner_width - 24
    readonly property string glyph: content.glyph
    // A picture that has not arrived (or failed) has no address.
    readonly property string image: content.image

    Rectangle {
        id: box
        objectName: "empty_state_box"
        y: Math.max(0, (panel.layout.results_area_height - 160) / 2)
        width: panel.box_width
        height: 160
        color: "#00000000"

        MouseArea {
            objectName: "empty_state_touch"
            anchors.fill: parent
            onClicked: {
                if (panel.content.title !== "")
                    panel.view.empty_state_clicked();
            }
        }
        Repeater {
            model: panel.glyph !== "" ? 1 : 0
            delegate: Image {
                objectName: "empty_state_glyph"
                x: (panel.box_width - 44) / 2
                width: 44
                height: 44
                source: panel.theme.glyph_picture(panel.glyph)
                sourceSize.width: 88
                sourceSize.height: 88
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
            }
        }
        Repeater {
            model: panel.glyph === "" && panel.image !== "" ? 1 : 0
            delegate: Image {
                objectName: "empty_state_image"
                x: (panel.box_width - 44) / 2
                width: 44
                height: 44
                source: panel.image
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
            }
        }
        Repeater {
            model: panel.glyph === "" && panel.image === "" ? 1 : 0
            delegate: Image {
                objectName: "empty_state_icon"
                x: (panel.box_width - 36) / 2
                y: 4
                width: 36
                height: 36
                source: panel.theme.glyph_picture("magnify")
                sourceSize.width: 72
                sourceSize.height: 72
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
            }
        }
        Text {
            objectName: "empty_state_title"
            x: 24
            y: 52
            width: panel.inner_width - 72
            height: 40
            text: panel.content.title !== "" ? panel.content.title : panel.theme.tr("No results")
            textFormat: Text.PlainText
            font.family: panel.view.font_family
            font.pixelSize: panel.theme.rem(1.0714)
            color: panel.theme.text_secondary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            clip: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Repeater {
            model: panel.content.hint !== "" ? 1 : 0
            delegate: Text {
                objectName: "empty_state_hint"
                x: 24
                y: 98
                width: panel.inner_width - 72
                height: 58
                text: panel.content.hint
                textFormat: Text.PlainText
                font.family: panel.view.font_family
                font.pixelSize: panel.theme.rem(0.8571)
                color: panel.theme.text_tertiary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                clip: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
