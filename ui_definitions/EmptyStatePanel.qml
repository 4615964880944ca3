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
    readonly property bool dark: view.dark_theme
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
        // The file's ids are in scope in its own components; qmllint 6.4 does not see them there.
        // qmllint disable unqualified
        Loader {
            x: (panel.box_width - 44) / 2
            active: panel.glyph !== ""
            sourceComponent: Image {
                objectName: "empty_state_glyph"
                width: 44
                height: 44
                source: panel.theme.glyph_picture(panel.glyph)
                sourceSize.width: 88
                sourceSize.height: 88
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
            }
        }
        Loader {
            x: (panel.box_width - 44) / 2
            active: panel.glyph === "" && panel.image !== ""
            sourceComponent: Image {
                objectName: "empty_state_image"
                width: 44
                height: 44
                source: panel.image
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
            }
        }
        Loader {
            x: (panel.box_width - 36) / 2
            y: 4
            active: panel.glyph === "" && panel.image === ""
            sourceComponent: Image {
                objectName: "empty_state_icon"
                width: 36
                height: 36
                source: panel.theme.glyph_picture("magnify")
                sourceSize.width: 72
                sourceSize.height: 72
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
            }
        }
        // qmllint enable unqualified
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
            color: panel.dark ? "#B1B1BC" : "#686873"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            clip: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Loader {
            x: 24
            y: 98
            active: panel.content.hint !== ""
            // qmllint disable unqualified
            sourceComponent: Text {
                objectName: "empty_state_hint"
                width: panel.inner_width - 72
                height: 58
                text: panel.content.hint
                textFormat: Text.PlainText
                font.family: panel.view.font_family
                font.pixelSize: panel.theme.rem(0.8571)
                color: panel.dark ? "#92929E" : "#777780"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                clip: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // qmllint enable unqualified
        }
    }
}
