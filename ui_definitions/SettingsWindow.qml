import QtQuick
import QtQuick.Controls.Basic
import "SettingsTexts.js" as Texts

// The settings window. The settings controller writes pages, rows, title, status line and theme
// into `view`; every edit leaves through its calls. It holds no settings of its own.
Window {
    id: root
    objectName: "settings_window"

    // ---- the view model: what the settings controller writes, and the window's calls
    required property QtObject view

    readonly property QtObject pages: view.pages
    readonly property QtObject entries: view.entries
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
    Binding { target: root.view; property: "entries_scroll_offset"; value: entry_list.contentY - entry_list.originY }
    Connections {
        target: root.view
        function onScroll_entries_to_top() {
            entry_list.contentY = entry_list.originY;
        }
    }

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

        Rectangle {
            id: header
            objectName: "header"
            x: 1
            y: 1
            width: root.panel_width - 2
            height: 58
            color: root.c_surface
            radius: root.edge_to_edge ? 0 : 11

            MouseArea {
                id: title_drag_area
                objectName: "title_drag_area"
                width: root.panel_width - 60
                height: 58
                property point press_point: Qt.point(0, 0)
                property bool moving: false
                onPressed: (mouse) => {
                    press_point = Qt.point(mouse.x, mouse.y);
                    moving = false;
                }
                onPositionChanged: (mouse) => {
                    if (moving || !pressed)
                        return;
                    if (Math.abs(mouse.x - press_point.x) > 8 || Math.abs(mouse.y - press_point.y) > 8) {
                        moving = true;
                        root.startSystemMove();
                    }
                }

                Text {
                    objectName: "header_title"
                    x: 22
                    width: root.panel_width - 82
                    height: 58
                    text: root.tr("Settings")
                    textFormat: Text.PlainText
                    font.family: root.font_family
                    font.pixelSize: root.px(1.2857)
                    font.weight: Font.Normal
                    color: root.c_title
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignLeft
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Rectangle {
                id: close_button
                objectName: "close_button"
                x: root.panel_width - 51
                y: 12
                width: 32
                height: 32
                radius: 8
                color: close_touch.containsMouse ? root.c_hover : "transparent"

                Text {
                    objectName: "close_glyph"
                    width: 32
                    height: 32
                    text: "×"
                    textFormat: Text.PlainText
                    font.family: root.font_family
                    font.pixelSize: root.px(1.5714)
                    color: root.c_muted
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                MouseArea {
                    id: close_touch
                    objectName: "close_touch_area"
                    width: 32
                    height: 32
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.view.close_requested()
                }
            }
        }

        Rectangle {
            objectName: "header_divider"
            y: 60
            width: root.panel_width
            height: 1
            color: root.c_line
            opacity: 0.72
        }

        Rectangle {
            id: sidebar
            objectName: "sidebar"
            y: 61
            width: 205
            height: root.panel_height - 62
            color: root.c_surface

            ListView {
                id: page_list
                objectName: "page_list"
                width: 205
                height: root.panel_height - 62
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.pages
                Accessible.role: Accessible.List
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                delegate: SettingsPageRow {
                    win: root
                    row_index: index
                    record: model
                }
            }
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

        Rectangle {
            id: content
            objectName: "content"
            x: 206
            y: 61
            width: root.content_width
            height: root.content_height
            color: root.c_surface

            Text {
                objectName: "page_title"
                x: 24
                y: 16
                width: root.content_width - 48
                height: 30
                text: root.current_page_title
                textFormat: Text.PlainText
                font.family: root.font_family
                font.pixelSize: root.px(1.2143)
                font.weight: Font.Normal
                color: root.c_title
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
                width: root.entry_list_width
                height: root.content_height - 96
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.entries
                Accessible.role: Accessible.List
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
                delegate: SettingsEntryRow {
                    win: root
                    row_index: index
                    record: model
                }
            }

            Text {
                objectName: "status_line"
                x: 24
                y: root.content_height - 30
                width: root.content_width - 48
                height: 20
                visible: root.status_text !== ""
                text: root.status_text
                textFormat: Text.PlainText
                font.family: root.font_family
                font.pixelSize: root.px(0.7857)
                color: root.status_is_error ? root.c_error : root.c_muted
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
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
