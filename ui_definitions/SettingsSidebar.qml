pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Vemra.Ui

// The settings window's sidebar: the list of pages.
Rectangle {
    id: sidebar
    objectName: "sidebar"
    required property SettingsViewModel view
    required property SettingsTheme theme
    required property real panel_height
    y: 61
    width: 205
    height: sidebar.panel_height - 62
    color: sidebar.theme.card

    ListView {
        id: page_list
        objectName: "page_list"
        width: 205
        height: sidebar.panel_height - 62
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: sidebar.view.pages
        Accessible.role: Accessible.List
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: SettingsPageRow {
            view: sidebar.view
            theme: sidebar.theme
        }
    }
}
