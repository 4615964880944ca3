pragma ComponentBehavior: Bound
import QtQuick
import Vemra.Ui

// One line of the result list; it reads its record by absolute row and places itself. A
// primary click goes out as `clicked_primary` (the list knows whether to swallow it), a press
// that closes the context menu as `menu_closed_by_press`.
Item {
    id: row
    objectName: "result_row"
    required property LauncherViewModel view
    required property LauncherLayout layout
    required property LauncherTheme theme
    // The row's place among the instantiated rows.
    required property int index
    signal menu_closed_by_press()
    signal clicked_primary()

    // The absolute row, kept inside the 32-bit range.
    readonly property int row_index: {
        var x = index + layout.visible_row_start;
        if (isNaN(x))
            return 0;
        if (x > 2147483520)
            return 2147483647;
        if (x < -2147483648)
            return -2147483648;
        return Math.trunc(x);
    }
    readonly property var row_data: {
        var model = view.results_model;
        var r = model ? model.row(row_index, model.revision) : null;
        return r ? r : default_record;
    }
    readonly property var default_record: ({
        result_tag: "", glyph_name: "", fallback_glyph: "", result_id: "", subtitle: "", kind_tag: "", presentation: "",
        section_id: "", see_more_filter: "", badge_text: "", title: "", icon_image: "",
        sections_before: 0, section_size: 0, badge_width: 0, favorite: false, pinned_best_match: false
    })
    readonly property real h: view.list_item_height
    readonly property real w: layout.results_width
    readonly property real font_size: view.font_size
    readonly property real header_height: row_data.section_id !== "" ? layout.section_header_height : 0
    readonly property real row_height: h + header_height
    readonly property real row_y: layout.section_header_height * row_data.sections_before + row_index * h
    readonly property real icon_size: row_data.pinned_best_match ? 28 : 24
    readonly property real icon_y: (h - icon_size) * 0.5
    readonly property real title_line_height: Math.max(18, font_size * 1.2)
    readonly property real subtitle_line_height: Math.max(16, font_size)
    readonly property real text_block_height: title_line_height + subtitle_line_height
    readonly property real text_top: Math.max(0, (h - text_block_height) * 0.5)
    readonly property real subtitle_top: text_top + title_line_height
    readonly property bool badge_visible: row_data.badge_text !== "" && !layout.detail_visible
    readonly property real text_width: badge_visible ? w - 64 - row_data.badge_width - (row_data.favorite ? 40 : 0)
                                                     : w - 80 - (row_data.favorite ? 22 : 0)
    readonly property real badge_x: w - 4 - row_data.badge_width - 10
    // A row whose icon has not arrived (or never will) shows its fallback glyph meanwhile.
    readonly property string shown_glyph: row_data.glyph_name !== "" ? row_data.glyph_name
                                          : (row_data.icon_image === "" ? row_data.fallback_glyph : "")
    readonly property bool glyph_visible: shown_glyph !== ""
    readonly property bool is_status_row: row_data.result_id === view.action_status.row_id
    readonly property string title_text: is_status_row && view.action_status.text !== "" ? view.action_status.text : row_data.title
    readonly property string subtitle_text: {
        if (is_status_row && view.action_status.badge !== "")
            return view.action_status.badge;
        if (row_data.kind_tag === "control-panel")
            return theme.tr("Control Panel");
        if (row_data.kind_tag === "application" && row_data.subtitle === "")
            return theme.tr("Application");
        return row_data.subtitle;
    }
    readonly property bool selected: row_index === view.selected_index

    x: 2
    y: row_y
    width: w - 4
    height: row_height

    // The section caption above the row body.
    Repeater {
        objectName: "section_header_region"
        model: row.row_data.section_id !== "" ? 1 : 0
        delegate: ResultSectionHeader {
            width: row.width
            height: row.layout.section_header_height
            view: row.view
            layout: row.layout
            theme: row.theme
            rec: row.row_data
            row_index: row.row_index
        }
    }

    Rectangle {
        id: body
        objectName: "result_row_body"
        y: row.header_height
        width: row.w - 4
        height: row.h
        radius: 8
        color: row.selected ? row.view.accent_soft_color
                            : (touch.containsMouse ? row.theme.surface : "transparent")

        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onPressed: (mouse) => {
                if (mouse.button === Qt.LeftButton && row.view.context_menu.shown) {
                    row.menu_closed_by_press();
                    row.view.context_menu_entry_chosen();
                }
            }
            onReleased: (mouse) => {
                if (mouse.button !== Qt.RightButton || !row.view.results_ready)
                    return;
                var p = touch.mapToItem(null, mouse.x, mouse.y);
                row.layout.context_menu_x = p.x;
                row.layout.context_menu_y = p.y;
                var r = row.row_index;
                row.view.selected_index = r;
                row.view.context_menu_requested(r, false);
            }
            onClicked: (mouse) => {
                if (mouse.button === Qt.LeftButton)
                    row.clicked_primary();
            }
        }

        Image {
            objectName: "result_row_glyph"
            x: 18
            y: row.icon_y
            width: row.icon_size
            height: row.icon_size
            visible: row.glyph_visible
            source: row.glyph_visible ? row.theme.glyph_picture(row.shown_glyph) : ""
            sourceSize.width: 56
            sourceSize.height: 56
            fillMode: Image.PreserveAspectFit
            Accessible.role: Accessible.Graphic
        }
        Repeater {
            objectName: "result_row_image_region"
            model: row.glyph_visible ? 0 : 1
            delegate: Image {
                x: 18
                y: row.icon_y
                width: row.icon_size
                height: row.icon_size
                source: row.row_data.icon_image
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
            }
        }

        Item {
            x: 60
            width: row.text_width
            height: row.h
            Text {
                objectName: "result_row_title"
                y: row.text_top
                width: row.text_width
                height: row.title_line_height
                text: row.title_text
                textFormat: Text.PlainText
                font.family: row.view.font_family
                font.pixelSize: Math.max(1, Math.round(row.font_size))
                font.weight: row.row_data.pinned_best_match ? 700 : 500
                color: row.theme.text_primary
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "result_row_subtitle"
                y: row.subtitle_top
                width: row.text_width - 4
                height: row.subtitle_line_height
                text: row.subtitle_text
                textFormat: Text.PlainText
                font.family: row.view.font_family
                font.pixelSize: Math.max(1, Math.round(row.font_size * 0.7857))
                color: row.theme.text_secondary
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Rectangle {
            objectName: "result_row_badge"
            visible: row.badge_visible
            x: row.badge_x
            y: (row.h - 24) * 0.5
            width: row.row_data.badge_width
            height: 24
            radius: 6
            border.width: 1
            border.color: row.theme.border
            color: row.theme.surface
            Text {
                x: 4
                width: row.row_data.badge_width - 8
                height: 24
                text: row.row_data.badge_text
                textFormat: Text.PlainText
                font.family: row.view.font_family
                font.pixelSize: Math.max(1, Math.round(row.font_size * 0.7857))
                color: row.theme.text_secondary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        // The favourite star.
        Repeater {
            objectName: "result_row_star_region"
            model: row.row_data.favorite ? 1 : 0
            delegate: Image {
                x: row.badge_visible ? row.w - 4 - row.row_data.badge_width - 32 : row.w - 30
                y: (row.h - 16) * 0.5
                width: 16
                height: 16
                source: row.theme.glyph_picture("star")
                sourceSize.width: 32
                sourceSize.height: 32
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
            }
        }
    }
}
