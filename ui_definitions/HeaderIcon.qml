import QtQuick

// The header's icon box: two slots that cross-fade as `header_icon_swap` moves.
Item {
    id: icon
    property var win: null
    readonly property real icon_box_size: 24
    readonly property real swap_target: win ? win.view.header_icon.swap : 0
    readonly property bool swap_animated: win ? win.view.header_icon.animate : false
    property real swap_progress: swap_target
    Behavior on swap_progress {
        enabled: icon.swap_animated && icon.win !== null && icon.win.view.animations_enabled
        NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }
    readonly property real primary_slot_width: 24 * Math.max(0, 1 - swap_progress)
    readonly property real primary_slot_height: primary_slot_width
    readonly property real secondary_slot_width: 24 * (0.72 + 0.28 * swap_progress)
    readonly property real secondary_slot_height: secondary_slot_width

    width: 24
    height: 24
    clip: true

    Item {
        id: first_slot
        objectName: "header_first_slot"
        x: (24 - icon.primary_slot_width) / 2
        y: (24 - icon.primary_slot_height) / 2
        width: icon.primary_slot_width
        height: icon.primary_slot_height
        Item {
            anchors.fill: parent
            opacity: Math.max(0, 1 - icon.swap_progress)
            Image {
                anchors.fill: parent
                visible: icon.win !== null && icon.win.view.header_icon.primary_glyph !== ""
                source: visible ? icon.win.theme.glyph_picture(icon.win.view.header_icon.primary_glyph) : ""
                sourceSize: Qt.size(48, 48)
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
            }
        }
        // Region 9: the slot's picture when it names no glyph.
        Loader {
            objectName: "header_primary_glyph_region"
            anchors.fill: parent
            active: icon.win !== null && icon.win.view.header_icon.primary_glyph === ""
            sourceComponent: HeaderSlotPicture {
                picture: icon.win ? icon.win.view.header_icon.primary_icon : ""
                fade: Math.max(1 - icon.swap_progress, 0)
                win: icon.win
            }
        }
    }

    Item {
        id: second_slot
        objectName: "header_second_slot"
        x: (24 - icon.secondary_slot_width) / 2
        y: (24 - icon.secondary_slot_height) / 2
        width: icon.secondary_slot_width
        height: icon.secondary_slot_height
        Item {
            anchors.fill: parent
            opacity: Math.min(icon.swap_progress, 1)
            Image {
                anchors.fill: parent
                visible: icon.win !== null && icon.win.view.header_icon.secondary_glyph !== ""
                source: visible ? icon.win.theme.glyph_picture(icon.win.view.header_icon.secondary_glyph) : ""
                sourceSize: Qt.size(48, 48)
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
            }
        }
        // Region 10.
        Loader {
            objectName: "header_secondary_glyph_region"
            anchors.fill: parent
            active: icon.win !== null && icon.win.view.header_icon.secondary_glyph === ""
            sourceComponent: HeaderSlotPicture {
                picture: icon.win ? icon.win.view.header_icon.secondary_icon : ""
                fade: Math.min(icon.swap_progress, 1)
                win: icon.win
            }
        }
    }
}
