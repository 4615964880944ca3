import QtQuick
import Vemra.Ui
import "SettingsTexts.js" as Texts

// The settings window's colour roles and text helpers, all following the view model.
QtObject {
    required property SettingsViewModel view

    readonly property bool dark: view.dark_mode
    readonly property color panel: dark ? "#202024" : "#F5F5F7"
    readonly property color surface: dark ? "#28282D" : "#FFFFFF"
    readonly property color line: dark ? "#3C3C44" : "#E1E1E8"
    readonly property color title: dark ? "#F2F2F5" : "#202025"
    readonly property color muted: dark ? "#B1B1BC" : "#686873"
    readonly property color error: "#D96C6C"
    readonly property color hover: dark ? "#323238" : "#EEEEF2"

    // A text size as a multiple of the window's font size.
    function px(factor) {
        return Math.max(1, Math.round(view.font_size * factor));
    }
    function tr(source) {
        return Texts.translate(source, view.language_index);
    }
}
