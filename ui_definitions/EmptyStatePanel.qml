import QtQuick

// Stands in the results area when a typed query (or a session) found nothing: a picture, a
// title and an optional hint, in a 160-high box centred in the area. A click opens the
// provider's empty-state item, when the answer supplied one.
Item {
    id: panel
    objectName: "empty_state"
    property var win: null
    readonly property real inner_width: win ? win.layout.panel_inner_width : 0
    readonly property real box_width: inner_width - 24
    readonly property bool dark: win ? win.view.dark_theme : false
    readonly property string glyph: win ? win.view.empty_state.glyph : ""
    // A picture that has not arrived (or failed) has no address.
    readonly property string image: win ? win.view.empty_state.image : ""

    Rectangle {
        id: box
        objectName: "empty_state_box"
        y: Math.max(0, ((panel.win ? panel.win.layout.results_area_height : 0) - 160) / 2)
        width: panel.box_width
        height: 160
        color: "#00000000"

        MouseArea {
            objectName: "empty_state_touch"
            anchors.fill: parent
            onClicked: {
                if (panel.win && panel.win.view.empty_state.title !== "")
                    panel.win.view.empty_state_clicked();
            }
        }
        Loader {
            x: (panel.box_width - 44) / 2
            active: panel.glyph !== ""
            sourceComponent: Image {
                objectName: "empty_state_glyph"
                width: 44
                height: 44
                source: panel.win.theme.glyph_picture(panel.glyph)
                sourceSize: Qt.size(88, 88)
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
                source: panel.win.theme.glyph_picture("magnify")
                sourceSize: Qt.size(72, 72)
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
            text: !panel.win ? "" : (panel.win.view.empty_state.title !== "" ? panel.win.view.empty_state.title
                                                                       : panel.win.theme.tr("No results"))
            textFormat: Text.PlainText
            font.family: panel.win ? panel.win.view.font_family : ""
            font.pixelSize: panel.win ? panel.win.theme.rem(1.0714) : 13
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
            active: panel.win !== null && panel.win.view.empty_state.hint !== ""
            sourceComponent: Text {
                objectName: "empty_state_hint"
                width: panel.inner_width - 72
                height: 58
                text: panel.win.view.empty_state.hint
                textFormat: Text.PlainText
                font.family: panel.win.view.font_family
                font.pixelSize: panel.win.theme.rem(0.8571)
                color: panel.dark ? "#92929E" : "#777780"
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
