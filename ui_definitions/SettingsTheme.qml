import QtQuick
import Vemra.Ui
import "SettingsTexts.js" as Texts

// The settings window's palette and text helpers, all following the view model. A role has the
// name it has in the launcher's theme: `card` is a panel's face, `surface` what lies on it (a
// control, a chosen or hovered row).
QtObject {
    required property SettingsViewModel view

    readonly property bool dark: view.dark_mode
    readonly property color background: dark ? "#202024" : "#F5F5F7"
    readonly property color border: dark ? "#3C3C44" : "#E1E1E8"
    readonly property color card: dark ? "#28282D" : "#FFFFFF"
    readonly property color surface: dark ? "#323238" : "#EEEEF2"
    readonly property color text_primary: dark ? "#F2F2F5" : "#202025"
    readonly property color text_secondary: dark ? "#B1B1BC" : "#686873"
    readonly property color text_tertiary: dark ? "#92929E" : "#777780"
    readonly property color error_text: "#D96C6C"
    readonly property color selection_text: "#FFFFFF"
    // The settings window's own: a text field's face, the option under the pointer in a list,
    // and a switch that is off.
    readonly property color field: dark ? "#202024" : "#FFFFFF"
    readonly property color option_highlight: dark ? "#3A3A42" : "#E9E9EF"
    readonly property color switch_off: dark ? "#555555" : "#C8CBD1"

    // A text size as a multiple of the window's font size.
    function px(factor) {
        return Math.max(1, Math.round(view.font_size * factor));
    }
    function tr(source) {
        return Texts.translate(source, view.language_index);
    }
}
