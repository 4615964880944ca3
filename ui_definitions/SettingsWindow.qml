import QtQuick
import Vemra.Ui
import QtQuick.Controls.Basic
import "SettingsTexts.js" as Texts

// The settings window. The settings controller writes pages, rows, title, status line and theme
// into `view`; every edit leaves through its calls. It holds no settings of its own.
Window {
    id: root
    objectName: "settings_window"

    // ---- the view model: what the settings controller writes, and the window's calls
    required property SettingsViewModel view

    readonly property RecordListBase pages: view.pages
    readonly property RecordListBase entries: view.entries
    readonly property string current_page_id: view.current_page_id
    readonly property string current_page_title: view.current_page_title
    readonly property bool dark_mode: view.dark_mode
    readonly property color accent_color: view.accent_color
    readonly property bool animations_enabled: view.animations_enabled
    readonly property string font_family: view.font_family
    readonly property real font_size: view.font_size
    readonly property string status_text: view.status_text
    readonly property bool status_is_error: view.status_is_error
    readonly property bool edge_to_edge: view.edge_to_edge
    readonly property bool plugins_expanded: view.plugins_expanded

    // ---- what the window gives back to the view model
    readonly property color window_background_color: c_panel
    readonly property color window_border_color: c_line
    Binding { target: root.view; property: "window_background_color"; value: root.window_background_color }
    Binding { target: root.view; property: "window_border_color"; value: root.window_border_color }

    // ---- colour roles
    readonly property color c_panel: dark_mode ? "#202024" : "#F5F5F7"
    readonly property color c_surface: dark_mode ? "#28282D" : "#FFFFFF"
    readonly property color c_line: dark_mode ? "#3C3C44" : "#E1E1E8"
    readonly property color c_title: dark_mode ? "#F2F2F5" : "#202025"
    readonly property color c_muted: dark_mode ? "#B1B1BC" : "#686873"
    readonly property color c_error: "#D96C6C"
    readonly property color c_hover: dark_mode ? "#323238" : "#EEEEF2"

    // ---- geometry
    readonly property real inset: edge_to_edge ? 0 : 5
    readonly property real panel_width: width - 2 * inset
    readonly property real panel_height: height - 2 * inset
    readonly property real content_width: panel_width - 207
    readonly property real content_height: panel_height - 62
    readonly property real entry_list_width: content_width - 36
    readonly property bool scheme_dark: view.color_scheme === 1

    // ---- window element
    title: "Vemra Settings"
    flags: Qt.Window | Qt.FramelessWindowHint
    color: edge_to_edge ? c_panel : "transparent"
    visible: false
    width: 900
    height: 650
    minimumWidth: 760
    minimumHeight: 520

    // A text size as a multiple of the window's font size.
    function px(factor) {
        return Math.max(1, Math.round(font_size * factor));
    }
    function tr(source) {
        return Texts.translate(source, view.language_index);
    }

    Rectangle {
        id: panel
        objectName: "panel"
        x: root.inset
        y: root.inset
        width: root.panel_width
        height: root.panel_height
        color: root.c_panel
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
            win: root
        }

        Rectangle {
            objectName: "header_divider"
            y: 60
            width: root.panel_width
            height: 1
            color: root.c_line
            opacity: 0.72
        }

        SettingsSidebar {
            win: root
        }

        Rectangle {
            objectName: "sidebar_divider"
            x: 205
            y: 61
            width: 1
            height: root.panel_height - 62
            color: root.c_line
            opacity: 0.72
        }

        SettingsContent {
            win: root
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
        border.color: root.c_line
        radius: root.edge_to_edge ? 0 : 12
    }
}
