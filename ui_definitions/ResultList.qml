pragma ComponentBehavior: Bound
import QtQuick
import Vemra.Ui

// The results list: a flickable of all rows' height in which only the rows near the viewport
// exist (each places itself by its row number), with its scroll bar. The scroll offset lives in
// the layout (`results_viewport_y`), which the visible rows follow; the flickable and the offset
// are kept equal both ways.
Item {
    id: list_region
    objectName: "results_wrapper"
    required property LauncherViewModel view
    required property LauncherLayout layout
    required property LauncherTheme theme
    readonly property real viewport_y: layout.results_viewport_y
    readonly property real content_height: layout.results_content_height
    readonly property real area_height: layout.results_area_height
    readonly property real list_width: layout.results_width
    visible: !layout.compact_collapsed
    // Set by a primary press on a row that closed the context menu: the click that follows is
    // swallowed.
    property bool suppress_row_click: false

    // The list never stays scrolled past its end when the content shrinks.
    function clamp_viewport() {
        var lowest = Math.min(0, area_height - content_height);
        if (viewport_y < lowest)
            layout.results_viewport_y = lowest;
        else if (viewport_y > 0)
            layout.results_viewport_y = 0;
    }
    onContent_heightChanged: clamp_viewport()
    onArea_heightChanged: clamp_viewport()
    onViewport_yChanged: {
        if (results_view.contentY !== -viewport_y)
            results_view.contentY = -viewport_y;
    }

    Flickable {
        id: results_view
        objectName: "results_view"
        opacity: list_region.view.results_opacity
        Behavior on opacity {
            enabled: list_region.view.animations_enabled && list_region.view.results_revealed
            NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
        }
        width: list_region.list_width
        height: list_region.area_height
        contentWidth: list_region.list_width
        contentHeight: list_region.content_height
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        clip: true
        onContentYChanged: {
            if (list_region.viewport_y !== -contentY)
                list_region.layout.results_viewport_y = -contentY;
        }
        Item {
            id: results_content
            objectName: "results_content"
            width: list_region.list_width
            height: list_region.content_height

            // Region 1: only the rows near the viewport exist.
            Repeater {
                id: result_rows_region
                objectName: "result_rows_region"
                model: list_region.layout.visible_row_count
                delegate: ResultRow {
                    id: result_row
                    view: list_region.view
                    layout: list_region.layout
                    theme: list_region.theme
                    onMenu_closed_by_press: list_region.suppress_row_click = true
                    onClicked_primary: {
                        if (list_region.suppress_row_click) {
                            list_region.suppress_row_click = false;
                            return;
                        }
                        if (list_region.view.results_ready)
                            list_region.view.result_chosen(result_row.row_index);
                    }
                }
            }
        }
    }
    // The content is never wider than the viewport (the rows take its width), so the list has
    // only a vertical bar.
    ListScrollBar {
        list: results_view
        name: "results"
        theme: list_region.theme
        animated: list_region.view.animations_enabled
        x: list_region.list_width - 14
        height: list_region.area_height
    }
}
