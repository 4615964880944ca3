import QtQuick
import Vemra.Ui
import "texts.js" as Texts
import "glyphs.js" as Glyphs

// The launcher's palette and text helpers. The two colours program code reads come from the
// layout (computed in C++); the rest follow the same dark flag.
QtObject {
    required property LauncherViewModel view
    required property LauncherLayout layout

    readonly property bool dark: view.dark_theme
    readonly property color background: layout.window_background_color
    readonly property color border: layout.window_border_color
    readonly property color surface: dark ? "#323238" : "#EEEEF2"
    readonly property color card: dark ? "#28282D" : "#FFFFFF"
    readonly property color text_primary: dark ? "#F2F2F5" : "#202025"
    readonly property color text_secondary: dark ? "#B1B1BC" : "#686873"
    readonly property color text_tertiary: dark ? "#92929E" : "#777780"
    readonly property color error_surface: dark ? "#3B2525" : "#FFF0F0"
    readonly property color error_border: "#B85C5C"
    readonly property color error_text: "#D96C6C"
    // The chosen chip's ring while the chip bar has the keyboard.
    readonly property color focus_ring: dark ? "#9492DC" : "#6260A8"
    readonly property color selection_text: "#FFFFFF"
    // A list's scroll bar: its thumb and arrows, and its track while the pointer is over it.
    readonly property color scroll_bar_ink: dark ? "#8C8C96" : "#9A9AA4"
    readonly property color scroll_bar_track: dark ? "#2C2C2C" : "#F0F0F0"

    // A size of `factor` rem at the window's font size, at least one pixel.
    function rem(factor) {
        return Math.max(1, Math.round(view.font_size * factor));
    }
    // The text of `source` in the selected language (index 0 source, 1 "en", 2 "zh-CN").
    function tr(source) {
        return Texts.translate(source, view.language_index);
    }
    function section_caption_source(id) {
        return Texts.section_caption_source(id);
    }
    function chip_caption_source(kind) {
        return Texts.chip_caption_source(kind);
    }
    function glyph_picture(name) {
        return Glyphs.picture(name);
    }
}
