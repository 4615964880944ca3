import QtQuick

// The caption of a result section, in the 27 pixels above the row that opens it.
Item {
    id: header
    objectName: "section_header"
    property var owner_row: null
    property var win: null
    readonly property real w: win ? win.layout.results_width : 0
    readonly property var rec: owner_row ? owner_row.row_data : ({ section_id: "", section_size: 0, see_more_filter: "" })
    readonly property bool has_see_more: rec.see_more_filter !== ""
    readonly property bool dark: win ? win.view.dark_theme : true

    width: w - 4
    height: 27

    Item {
        x: 8
        width: header.w - 4 - 16
        height: 1
        opacity: 0.55
        Rectangle {
            objectName: "section_divider"
            visible: header.owner_row !== null && header.owner_row.row_index >= 1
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
            if (!header.win)
                return "";
            var caption = header.win.theme.tr(header.win.theme.section_caption_source(header.rec.section_id));
            return header.rec.section_id === "best_match" ? caption : caption + "  " + header.rec.section_size;
        }
        textFormat: Text.PlainText
        font.family: header.win ? header.win.view.font_family : ""
        font.pixelSize: Math.max(1, Math.round((header.win ? header.win.view.font_size : 12) * 0.7857))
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
        sourceComponent: Text {
            objectName: "section_see_more"
            text: header.win ? header.win.theme.tr("See more") : ""
            textFormat: Text.PlainText
            font.family: header.win ? header.win.view.font_family : ""
            font.pixelSize: Math.max(1, Math.round((header.win ? header.win.view.font_size : 12) * 0.7857))
            color: header.win ? header.win.view.accent_color : "transparent"
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Loader {
        x: header.w - 4 - 100
        width: 100
        height: 27
        active: header.has_see_more
        sourceComponent: MouseArea {
            enabled: header.win !== null && header.win.view.results_ready
            cursorShape: Qt.PointingHandCursor
            onClicked: header.win.view.category_filter_chosen(header.rec.see_more_filter)
        }
    }
}
