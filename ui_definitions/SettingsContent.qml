pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Vemra.Ui

// The settings window's content column: the page title, the rows of the page and the status
// line.
Rectangle {
    id: content
    objectName: "content"
    required property SettingsViewModel view
    required property SettingsTheme theme
    required property real content_width
    required property real content_height
    readonly property real entry_list_width: content_width - 36
    x: 206
    y: 61
    width: content.content_width
    height: content.content_height
    color: content.theme.card

    Text {
        objectName: "page_title"
        x: 24
        y: 16
        width: content.content_width - 48
        height: 30
        text: content.view.current_page_title
        textFormat: Text.PlainText
        font.family: content.view.font_family
        font.pixelSize: content.theme.px(1.2143)
        font.weight: Font.Normal
        color: content.theme.text_primary
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ListView {
        id: entry_list
        objectName: "entry_list"
        x: 18
        y: 58
        width: content.entry_list_width
        height: content.content_height - 96
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: content.view.entries
        Accessible.role: Accessible.List
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: SettingsEntryRow {
            view: content.view
            theme: content.theme
            row_width: content.entry_list_width
        }
    }

    Text {
        objectName: "status_line"
        x: 24
        y: content.content_height - 30
        width: content.content_width - 48
        height: 20
        visible: content.view.status_text !== ""
        text: content.view.status_text
        textFormat: Text.PlainText
        font.family: content.view.font_family
        font.pixelSize: content.theme.px(0.7857)
        color: content.view.status_is_error ? content.theme.error_text : content.theme.text_secondary
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // What the list gives back to the view model, and the view model's request to go to the top.
    Binding { target: content.view; property: "entries_scroll_offset"; value: entry_list.contentY - entry_list.originY }
    Connections {
        target: content.view
        function onScroll_entries_to_top() {
            entry_list.contentY = entry_list.originY;
        }
    }
}
