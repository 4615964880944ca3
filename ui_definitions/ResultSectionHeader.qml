pragma ComponentBehavior: Bound
import QtQuick
import Vemra.Ui

// The caption of a result section, in the layout's section header height above the row that
// opens it.
Item {
    id: header
    objectName: "section_header"
    required property LauncherViewModel view
    required property LauncherLayout layout
    required property LauncherTheme theme
    // The record of the row that opens the section, and that row's absolute number.
    required property var rec
    required property int row_index
    readonly property real w: layout.results_width
    readonly property bool has_see_more: rec.see_more_filter !== ""

    width: w - 4
    height: layout.section_header_height

    Item {
        x: 8
        width: header.w - 4 - 16
        height: 1
        opacity: 0.55
        Rectangle {
            objectName: "section_divider"
            visible: header.row_index >= 1
            width: parent.width
            height: 1
            color: header.theme.border
        }
    }
    Text {
        objectName: "section_caption"
        x: 8
        y: 1
        width: header.has_see_more ? header.w - 4 - 106 : header.w - 4 - 16
        height: header.height - 1
        text: {
            var caption = header.theme.tr(header.theme.section_caption_source(header.rec.section_id));
            return header.rec.section_id === "best_match" ? caption : caption + "  " + header.rec.section_size;
        }
        textFormat: Text.PlainText
        font.family: header.view.font_family
        font.pixelSize: Math.max(1, Math.round(header.view.font_size * 0.7857))
        font.weight: 600
        color: header.theme.text_secondary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Repeater {
        model: header.has_see_more ? 1 : 0
        delegate: Text {
            objectName: "section_see_more"
            x: header.w - 4 - 94
            y: 1
            width: 86
            height: header.height - 1
            text: header.theme.tr("See more")
            textFormat: Text.PlainText
            font.family: header.view.font_family
            font.pixelSize: Math.max(1, Math.round(header.view.font_size * 0.7857))
            color: header.view.accent_color
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Repeater {
        model: header.has_see_more ? 1 : 0
        delegate: MouseArea {
            x: header.w - 4 - 100
            width: 100
            height: header.height
            enabled: header.view.results_ready
            cursorShape: Qt.PointingHandCursor
            onClicked: header.view.category_filter_chosen(header.rec.see_more_filter)
        }
    }
}
