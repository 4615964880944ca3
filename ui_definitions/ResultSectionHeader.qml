import QtQuick
import Vemra.Ui

// The caption of a result section, in the 27 pixels above the row that opens it.
// The Loaders' components read this file's ids, which the 6.4 linter does not follow into a
// component (the pragma that would let it, ComponentBehavior: Bound, stops a Loader from
// creating the component on Qt 6.4), so they are marked for the linter.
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
    readonly property bool dark: view.dark_theme

    width: w - 4
    height: 27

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
            color: header.dark ? "#3C3C44" : "#E1E1E8"
        }
    }
    Text {
        objectName: "section_caption"
        x: 8
        y: 1
        width: header.has_see_more ? header.w - 4 - 106 : header.w - 4 - 16
        height: 26
        text: {
            var caption = header.theme.tr(header.theme.section_caption_source(header.rec.section_id));
            return header.rec.section_id === "best_match" ? caption : caption + "  " + header.rec.section_size;
        }
        textFormat: Text.PlainText
        font.family: header.view.font_family
        font.pixelSize: Math.max(1, Math.round(header.view.font_size * 0.7857))
        font.weight: 600
        color: header.dark ? "#B1B1BC" : "#686873"
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Loader {
        x: header.w - 4 - 94
        y: 1
        width: 86
        height: 26
        active: header.has_see_more
        // qmllint disable unqualified
        sourceComponent: Text {
            objectName: "section_see_more"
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
        // qmllint enable unqualified
    }
    Loader {
        x: header.w - 4 - 100
        width: 100
        height: 27
        active: header.has_see_more
        // qmllint disable unqualified
        sourceComponent: MouseArea {
            enabled: header.view.results_ready
            cursorShape: Qt.PointingHandCursor
            onClicked: header.view.category_filter_chosen(header.rec.see_more_filter)
        }
        // qmllint enable unqualified
    }
}
