import QtQuick

// The chip strip under the header. Tab from the search input lands here.
FocusScope {
    id: bar
    objectName: "category_bar"
    property var win: null
    activeFocusOnTab: true
    onActiveFocusChanged: {
        if (!win)
            return;
        if (activeFocus)
            win.category_bar_focused = true;
        else
            win.category_bar_focus_lost();
    }
    Keys.onPressed: (event) => {
        event.accepted = bar.win ? bar.win.handle_category_bar_key(event.key, event.modifiers) : false;
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        radius: 8
        border.width: bar.activeFocus ? 1 : 0
        border.color: bar.win && bar.win.dark_theme ? "#9492DC" : "#6260A8"
    }
    Row {
        x: 2
        y: 2
        spacing: 6
        Repeater {
            model: bar.win ? bar.win.chip_rows : 0
            delegate: Rectangle {
                id: chip
                readonly property var rec: bar.win.category_filters.row(index, bar.win.category_filters.revision)
                readonly property bool selected: rec.text === bar.win.category_filter
                readonly property string label: rec.text === "all" ? bar.win.tr("All")
                                               : bar.win.tr(bar.win.section_caption_source(rec.text))
                height: 24
                width: chip_text.implicitWidth + 20
                radius: 12
                color: selected ? bar.win.accent_soft_color : (chip_touch.containsMouse ? bar.win.c_surface : "transparent")
                border.width: 1
                border.color: bar.win.c_border
                Text {
                    id: chip_text
                    anchors.centerIn: parent
                    text: chip.label + "  " + chip.rec.count
                    textFormat: Text.PlainText
                    font.family: bar.win.font_family
                    font.pixelSize: bar.win.rem(0.8571)
                    color: chip.selected ? bar.win.c_text_primary : bar.win.c_text_secondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                MouseArea {
                    id: chip_touch
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        bar.win.bridge.category_filter_chosen(chip.rec.text);
                        bar.win.focus_search_input();
                    }
                }
            }
        }
    }
}
