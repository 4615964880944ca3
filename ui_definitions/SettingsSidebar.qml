import QtQuick
import QtQuick.Controls.Basic

// The settings window's sidebar: the list of pages.
Rectangle {
    id: sidebar
    objectName: "sidebar"
    required property var win
    y: 61
    width: 205
    height: sidebar.win.panel_height - 62
    color: sidebar.win.c_surface

    ListView {
        id: page_list
        objectName: "page_list"
        width: 205
        height: sidebar.win.panel_height - 62
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: sidebar.win.pages
        Accessible.role: Accessible.List
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: SettingsPageRow {
            win: sidebar.win
            row_index: index
            record: model
        }
    }
}
