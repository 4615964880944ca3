pragma ComponentBehavior: Bound
import QtQuick
import Vemra.Ui

// The header's icon box: two slots that cross-fade as `icons.swap` moves. The second slot is the
// current one: a session's icon while the header shows a session, else the top result's.
Item {
    id: icon
    required property HeaderIconState icons
    required property LauncherTheme theme
    required property bool animations_enabled
    readonly property real icon_box_size: 24
    readonly property real swap_target: icons.swap
    readonly property bool swap_animated: icons.animate
    property real swap_progress: swap_target
    Behavior on swap_progress {
        enabled: icon.swap_animated && icon.animations_enabled
        NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }
    readonly property real primary_slot_width: 24 * Math.max(0, 1 - swap_progress)
    readonly property real primary_slot_height: primary_slot_width
    readonly property real secondary_slot_width: 24 * (0.72 + 0.28 * swap_progress)
    readonly property real secondary_slot_height: secondary_slot_width
    readonly property string current_glyph: icons.flip ? icons.secondary_glyph : icons.top_glyph
    readonly property string current_picture: icons.flip ? icons.secondary_icon : icons.top_icon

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
                visible: icon.icons.primary_glyph !== ""
                source: visible ? icon.theme.glyph_picture(icon.icons.primary_glyph) : ""
                sourceSize.width: 48
                sourceSize.height: 48
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
            }
        }
        // Region 9: the slot's picture when it names no glyph.
        Repeater {
            objectName: "header_primary_glyph_region"
            model: icon.icons.primary_glyph === "" ? 1 : 0
            delegate: HeaderSlotPicture {
                width: first_slot.width
                height: first_slot.height
                picture: icon.icons.primary_icon
                fade: Math.max(1 - icon.swap_progress, 0)
                theme: icon.theme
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
                objectName: "header_second_glyph"
                anchors.fill: parent
                visible: icon.current_glyph !== ""
                source: visible ? icon.theme.glyph_picture(icon.current_glyph) : ""
                sourceSize.width: 48
                sourceSize.height: 48
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
            }
        }
        // Region 10.
        Repeater {
            objectName: "header_secondary_glyph_region"
            model: icon.current_glyph === "" ? 1 : 0
            delegate: HeaderSlotPicture {
                width: second_slot.width
                height: second_slot.height
                picture: icon.current_picture
                fade: Math.min(icon.swap_progress, 1)
                theme: icon.theme
            }
        }
    }
}
