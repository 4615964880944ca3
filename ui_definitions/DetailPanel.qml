import QtQuick
import Vemra.Ui

// The detail panel beside the results: a framed card whose content scrolls when taller than
// the panel, with the title, the subtitle, the blocks, the action buttons and the source line.
Item {
    id: detail
    objectName: "detail_wrapper"
    property var win: null
    readonly property LauncherViewModel view: win ? win.view : null
    readonly property LauncherLayout layout: win ? win.layout : null
    readonly property LauncherTheme theme: win ? win.theme : null
    readonly property real panel_width: layout ? layout.detail_panel_width : 0
    readonly property real column_height: layout ? layout.detail_actions_area_height : 0
    readonly property real frame_height: Math.max(0, (layout ? layout.results_area_height : 0) - 6)
    readonly property string font_family: view ? view.font_family : ""
    visible: layout ? layout.detail_visible : false

    Rectangle {
        id: detail_frame
        objectName: "detail_panel"
        x: (detail.layout ? detail.layout.results_width : 0) + 6
        width: detail.panel_width
        height: detail.frame_height
        color: detail.theme ? detail.theme.card : "transparent"
        border.width: 1
        border.color: detail.theme ? detail.theme.border : "transparent"
        radius: 8
        clip: true

        Flickable {
            id: detail_view
            anchors.fill: parent
            contentWidth: detail.panel_width
            contentHeight: detail.column_height
            interactive: detail.view !== null
                         && (detail.view.detail.scrollable || detail.layout.detail_content_height > detail.frame_height)
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Item {
                id: detail_column
                width: detail.panel_width
                height: detail.column_height

                Text {
                    objectName: "detail_title"
                    x: 20
                    y: 18
                    width: detail.panel_width - 40
                    height: 24
                    text: detail.view ? detail.view.detail.title : ""
                    textFormat: Text.PlainText
                    font.family: detail.font_family
                    font.pixelSize: detail.theme ? detail.theme.rem(1.2143) : 17
                    font.weight: 600
                    color: detail.theme ? detail.theme.text_primary : "transparent"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "detail_subtitle"
                    x: 20
                    y: 44
                    width: detail.panel_width - 40
                    height: 18
                    text: detail.view ? detail.view.detail.subtitle : ""
                    textFormat: Text.PlainText
                    font.family: detail.font_family
                    font.pixelSize: detail.theme ? detail.theme.rem(0.7857) : 11
                    color: detail.theme ? detail.theme.text_secondary : "transparent"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Item {
                    id: block_column
                    objectName: "detail_block_column"
                    x: 20
                    y: 76
                    width: detail.panel_width - 40
                    height: detail.layout ? detail.layout.detail_blocks_area_height : 0

                    // Region 2: the detail blocks.
                    Repeater {
                        objectName: "detail_blocks_region"
                        model: detail.view && detail.view.detail.blocks_model ? detail.view.detail.blocks_model.count : 0
                        delegate: DetailBlockRow {
                            win: detail.win
                            block_index: index
                        }
                    }
                }
                // Region 3: the detail action buttons.
                Repeater {
                    objectName: "detail_actions_region"
                    model: detail.layout ? detail.layout.detail_action_rows : 0
                    delegate: DetailActionButton {
                        win: detail.win
                        action_index: index
                    }
                }
                Text {
                    objectName: "detail_source"
                    x: 20
                    y: detail.column_height - 42
                    width: detail.panel_width - 40
                    height: 18
                    text: detail.view ? detail.view.detail.source : ""
                    textFormat: Text.PlainText
                    font.family: detail.font_family
                    font.pixelSize: detail.theme ? detail.theme.rem(0.7143) : 10
                    color: detail.theme ? detail.theme.text_tertiary : "transparent"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
