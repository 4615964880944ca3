import QtQuick
import Vemra.Ui

// The settings window. The settings controller writes pages, rows, title, status line and theme
// into `view`; every edit leaves through its calls. It holds no settings of its own.
Window {
    id: root
    objectName: "settings_window"

    // ---- the view model: what the settings controller writes, and the window's calls
    required property SettingsViewModel view

    readonly property bool edge_to_edge: view.edge_to_edge
    readonly property bool scheme_dark: view.color_scheme === 1

    SettingsTheme {
        id: theme
        view: root.view
    }

    // ---- what the window gives back to the view model
    Binding { target: root.view; property: "window_background_color"; value: theme.background }
    Binding { target: root.view; property: "window_border_color"; value: theme.border }

    // ---- geometry
    readonly property real inset: edge_to_edge ? 0 : 5
    readonly property real panel_width: width - 2 * inset
    readonly property real panel_height: height - 2 * inset
    readonly property real content_width: panel_width - 207
    readonly property real content_height: panel_height - 62

    // ---- window element
    title: "Vemra Settings"
    flags: Qt.Window | Qt.FramelessWindowHint
    color: edge_to_edge ? theme.background : "transparent"
    visible: false
    width: 900
    height: 650
    minimumWidth: 760
    minimumHeight: 520

    Rectangle {
        id: panel
        objectName: "panel"
        x: root.inset
        y: root.inset
        width: root.panel_width
        height: root.panel_height
        color: theme.background
        radius: root.edge_to_edge ? 0 : 12
        // The standard widgets (combo boxes, scroll bars) take their colours from here: the
        // toolkit's dark or light palette by the colour scheme.
        palette.window: root.scheme_dark ? "#353535" : "#EFEFEF"
        palette.windowText: root.scheme_dark ? "#FFFFFF" : "#000000"
        palette.base: root.scheme_dark ? "#2A2A2A" : "#FFFFFF"
        palette.alternateBase: root.scheme_dark ? "#424242" : "#F7F7F7"
        palette.text: root.scheme_dark ? "#FFFFFF" : "#000000"
        palette.button: root.scheme_dark ? "#3C3C3C" : "#EFEFEF"
        palette.buttonText: root.scheme_dark ? "#FFFFFF" : "#000000"
        palette.brightText: root.scheme_dark ? "#FF4040" : "#FFFFFF"
        palette.light: root.scheme_dark ? "#505050" : "#FFFFFF"
        palette.midlight: root.scheme_dark ? "#454545" : "#CACACA"
        palette.mid: root.scheme_dark ? "#2F2F2F" : "#B8B8B8"
        palette.dark: root.scheme_dark ? "#5A5A5A" : "#9F9F9F"
        palette.shadow: root.scheme_dark ? "#141414" : "#767676"
        palette.highlight: root.scheme_dark ? "#2A82DA" : "#308CC6"
        palette.highlightedText: root.scheme_dark ? "#000000" : "#FFFFFF"
        palette.placeholderText: root.scheme_dark ? "#8C8C8C" : "#7F7F7F"

        SettingsHeader {
            view: root.view
            theme: theme
            panel_width: root.panel_width
            onMove_requested: root.startSystemMove()
        }

        Rectangle {
            objectName: "header_divider"
            y: 60
            width: root.panel_width
            height: 1
            color: theme.border
            opacity: 0.72
        }

        SettingsSidebar {
            view: root.view
            theme: theme
            panel_height: root.panel_height
        }

        Rectangle {
            objectName: "sidebar_divider"
            x: 205
            y: 61
            width: 1
            height: root.panel_height - 62
            color: theme.border
            opacity: 0.72
        }

        SettingsContent {
            view: root.view
            theme: theme
            content_width: root.content_width
            content_height: root.content_height
        }
    }

    Rectangle {
        objectName: "window_outline"
        x: root.inset
        y: root.inset
        width: root.panel_width
        height: root.panel_height
        color: "transparent"
        border.width: root.edge_to_edge ? 0 : 1
        border.color: theme.border
        radius: root.edge_to_edge ? 0 : 12
    }
}
