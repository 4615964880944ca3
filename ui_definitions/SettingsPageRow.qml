pragma ComponentBehavior: Bound
import QtQuick
import Vemra.Ui

// One page of the sidebar. Plugin pages (level other than 0) fold to nothing while the plugin
// group is closed.
Item {
    id: row
    objectName: "page_row"
    required property SettingsViewModel view
    required property SettingsTheme theme
    // The delegate's place in the page model.
    required property int index
    readonly property int row_index: index

    readonly property var default_record: ({ id: "", title: "", level: 0, has_children: false })
    // The row's record as a plain object, read again whenever the pages change.
    readonly property var record: view.pages ? view.pages.row(index, view.pages.revision) : null
    readonly property var page: record ? record : default_record
    readonly property bool top_level: page.level === 0
    readonly property bool expanded: view.plugins_expanded
    readonly property bool selected: page.id === view.current_page_id
    readonly property real pill_width: top_level ? 185 : 170

    width: 205
    height: top_level || expanded ? 40 : 0

    Item {
        id: page_row_clip
        objectName: "page_row_clip"
        width: 205
        height: row.height
        clip: true
        // A folded row neither draws nor takes the pointer from its neighbours.
        visible: row.height > 0

        Rectangle {
            id: page_row_pill
            objectName: "page_row_pill"
            x: row.top_level ? 10 : 25
            y: (row.height - 32) / 2
            width: row.pill_width
            height: 32
            radius: 8
            color: row.selected || click_area.containsMouse ? row.theme.surface : "transparent"

            Repeater {
                objectName: "page_row_marker"
                model: row.selected ? 1 : 0
                delegate: Rectangle {
                    objectName: "page_row_marker_bar"
                    y: 7
                    width: 2
                    height: 18
                    radius: 1
                    color: row.view.accent_color
                }
            }

            Text {
                objectName: "page_row_label"
                x: 11
                width: row.top_level ? 151 : 136
                height: 32
                text: row.page.title
                textFormat: Text.PlainText
                font.family: row.view.font_family
                font.pixelSize: row.theme.px(0.9286)
                color: row.theme.text_primary
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Repeater {
                objectName: "page_row_chevron"
                model: row.page.has_children ? 1 : 0
                delegate: Image {
                    objectName: "page_row_chevron_image"
                    x: row.pill_width - 25
                    y: 10
                    width: 16
                    height: 16
                    fillMode: Image.PreserveAspectFit
                    sourceSize.width: 16
                    sourceSize.height: 16
                    source: "data:image/svg+xml;utf8," + encodeURIComponent(
                        '<svg xmlns="http://www.w3.org/2000/svg" width="1em" height="1em" viewBox="0 0 24 24">'
                        + '<path fill="#929292" d="'
                        + (row.expanded ? "M7.41 8.58L12 13.17l4.59-4.59L18 10l-6 6l-6-6z"
                                        : "M8.59 16.58L13.17 12L8.59 7.41L10 6l6 6l-6 6z")
                        + '"/></svg>')
                    Accessible.role: Accessible.Graphic
                }
            }

            MouseArea {
                id: click_area
                objectName: "page_row_click_area"
                width: row.pill_width
                height: 32
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    if (row.page.has_children)
                        row.view.plugins_expanded = !row.view.plugins_expanded;
                    row.view.page_selected(row.page.id);
                }
            }
        }
    }
}
