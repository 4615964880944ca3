import QtQuick
import QtQuick.Controls.Basic

// The settings window's content column: the page title, the rows of the page and the status
// line.
Rectangle {
    id: content
    objectName: "content"
    required property var win
    x: 206
    y: 61
    width: content.win.content_width
    height: content.win.content_height
    color: content.win.c_surface

    Text {
        objectName: "page_title"
        x: 24
        y: 16
        width: content.win.content_width - 48
        height: 30
        text: content.win.current_page_title
        textFormat: Text.PlainText
        font.family: content.win.font_family
        font.pixelSize: content.win.px(1.2143)
        font.weight: Font.Normal
        color: content.win.c_title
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
        width: content.win.entry_list_width
        height: content.win.content_height - 96
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: content.win.entries
        Accessible.role: Accessible.List
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: SettingsEntryRow {
            win: content.win
            row_index: index
            record: model
        }
    }

    Text {
        objectName: "status_line"
        x: 24
        y: content.win.content_height - 30
        width: content.win.content_width - 48
        height: 20
        visible: content.win.status_text !== ""
        text: content.win.status_text
        textFormat: Text.PlainText
        font.family: content.win.font_family
        font.pixelSize: content.win.px(0.7857)
        color: content.win.status_is_error ? content.win.c_error : content.win.c_muted
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // What the list gives back to the view model, and the view model's request to go to the top.
    Binding { target: content.win.view; property: "entries_scroll_offset"; value: entry_list.contentY - entry_list.originY }
    Connections {
        target: content.win.view
        function onScroll_entries_to_top() {
            entry_list.contentY = entry_list.originY;
        }
    }
}
