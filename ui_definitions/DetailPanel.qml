pragma ComponentBehavior: Bound
import QtQuick
import Vemra.Ui

// The detail panel beside the results: a framed card whose content scrolls when taller than
// the panel, with the title, the subtitle, the blocks, the action buttons and the source line.
Item {
    id: detail
    objectName: "detail_wrapper"
    required property LauncherViewModel view
    required property LauncherLayout layout
    required property LauncherTheme theme
    readonly property DetailState content: view.detail
    readonly property real panel_width: layout.detail_panel_width
    readonly property real column_height: layout.detail_actions_area_height
    readonly property real frame_height: Math.max(0, layout.results_area_height - 6)
    readonly property string font_family: view.font_family
    visible: layout.detail_visible

    Rectangle {
        id: detail_frame
        objectName: "detail_panel"
        x: detail.layout.results_width + 6
        width: detail.panel_width
        height: detail.frame_height
        color: detail.theme.card
        border.width: 1
        border.color: detail.theme.border
        radius: 8
        clip: true

        Flickable {
            id: detail_view
            anchors.fill: parent
            contentWidth: detail.panel_width
            contentHeight: detail.column_height
            interactive: detail.content.scrollable || detail.layout.detail_content_height > detail.frame_height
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
                    text: detail.content.title
                    textFormat: Text.PlainText
                    font.family: detail.font_family
                    font.pixelSize: detail.theme.rem(1.2143)
                    font.weight: 600
                    color: detail.theme.text_primary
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
                    text: detail.content.subtitle
                    textFormat: Text.PlainText
                    font.family: detail.font_family
                    font.pixelSize: detail.theme.rem(0.7857)
                    color: detail.theme.text_secondary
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
                    height: detail.layout.detail_blocks_area_height

                    // Region 2: the detail blocks.
                    Repeater {
                        objectName: "detail_blocks_region"
                        model: detail.content.blocks_model ? detail.content.blocks_model.count : 0
                        delegate: DetailBlockRow {
                            view: detail.view
                            layout: detail.layout
                            theme: detail.theme
                        }
                    }
                }
                // Region 3: the detail action buttons.
                Repeater {
                    objectName: "detail_actions_region"
                    model: detail.layout.detail_action_rows
                    delegate: DetailActionButton {
                        view: detail.view
                        layout: detail.layout
                        theme: detail.theme
                    }
                }
                Text {
                    objectName: "detail_source"
                    x: 20
                    y: detail.column_height - 42
                    width: detail.panel_width - 40
                    height: 18
                    text: detail.content.source
                    textFormat: Text.PlainText
                    font.family: detail.font_family
                    font.pixelSize: detail.theme.rem(0.7143)
                    color: detail.theme.text_tertiary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
