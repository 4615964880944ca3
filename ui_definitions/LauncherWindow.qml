import QtQuick
import QtQuick.Controls.Basic
import "texts.js" as Texts
import "glyphs.js" as Glyphs

// The launcher window. It binds to `view`, the view model the C++ wrapper writes, and every user
// action leaves through the view model's invokables.
Window {
    id: root
    objectName: "launcher_window"

    // ---- the view model, set by the wrapper before any binding runs
    required property QtObject view

    // ---- what the application writes, as the view model holds it
    readonly property int window_width: view.window_width
    readonly property real window_height: view.window_height_written ? view.window_height_value : preferred_window_height
    readonly property real list_item_height: view.list_item_height
    readonly property string font_family: view.font_family
    readonly property real font_size: view.font_size
    readonly property bool compact_search: view.compact_search
    readonly property bool compact_expanded: view.compact_expanded
    readonly property bool query_empty: view.query_empty
    readonly property bool animations_enabled: view.animations_enabled
    readonly property bool dark_theme: view.dark_theme
    readonly property color accent_color: view.accent_color
    readonly property color accent_soft_color: view.accent_soft_color
    readonly property bool native_frame: view.native_frame
    readonly property QtObject results_model: view.results_model
    readonly property QtObject category_filters: view.category_filters
    readonly property string category_filter: view.category_filter
    readonly property int category_filter_index: view.category_filter_index
    readonly property int selected_index: view.selected_index
    readonly property bool session_active: view.session_active
    readonly property bool session_submit_allowed: view.session_submit_allowed
    readonly property string session_title: view.session_title
    readonly property QtObject detail_blocks_model: view.detail_blocks_model
    readonly property QtObject detail_actions_model: view.detail_actions_model
    readonly property string detail_title: view.detail_title
    readonly property string detail_subtitle: view.detail_subtitle
    readonly property string detail_source: view.detail_source
    readonly property int detail_preferred_width: view.detail_preferred_width
    readonly property bool detail_scrollable: view.detail_scrollable
    readonly property real detail_blocks_height: view.detail_blocks_height
    readonly property bool detail_open: view.detail_open
    readonly property bool detail_from_empty_state: view.detail_from_empty_state
    readonly property int detail_request_id: view.detail_request_id
    readonly property string empty_state_title: view.empty_state_title
    readonly property string empty_state_hint: view.empty_state_hint
    readonly property string empty_state_glyph: view.empty_state_glyph
    readonly property string empty_state_image: view.empty_state_image
    readonly property int query_generation: view.query_generation
    readonly property string action_status_row_id: view.action_status_row_id
    readonly property string action_status_text: view.action_status_text
    readonly property string action_status_badge: view.action_status_badge
    readonly property string error_text: view.error_text
    readonly property bool searching: view.searching
    readonly property bool loading_more: view.loading_more
    readonly property int search_cursor_request: view.search_cursor_request
    readonly property int search_cursor_serial: view.search_cursor_serial
    readonly property bool results_ready: view.results_ready
    // The result list fades in after an answer: its opacity drops while not revealed and rises,
    // animated, once revealed.
    readonly property bool results_revealed: view.results_revealed
    readonly property real results_opacity: view.results_opacity
    readonly property string header_icon_primary: view.header_icon_primary
    readonly property string header_glyph_primary: view.header_glyph_primary
    readonly property string header_icon_secondary: view.header_icon_secondary
    readonly property string header_glyph_secondary: view.header_glyph_secondary
    readonly property real header_icon_swap: view.header_icon_swap
    readonly property bool header_icon_animate: view.header_icon_animate
    readonly property bool header_icon_flip: view.header_icon_flip
    readonly property QtObject context_menu_entries: view.context_menu_entries
    readonly property bool context_menu_from_keyboard: view.context_menu_from_keyboard
    readonly property bool context_menu_shown: view.context_menu_shown
    readonly property real context_menu_width: view.context_menu_width
    readonly property bool current_row_has_actions: view.current_row_has_actions
    // Index of the selected language: 0 source, 1 "en", 2 "zh-CN".
    readonly property int language_index: view.language_index

    // ---- properties that the application reads
    readonly property color window_background_color: dark_theme ? "#202024" : "#F5F5F7"
    readonly property color window_border_color: dark_theme ? "#3C3C44" : "#E1E1E8"

    // ---- palette
    readonly property color c_background: window_background_color
    readonly property color c_border: window_border_color
    readonly property color c_surface: dark_theme ? "#323238" : "#EEEEF2"
    readonly property color c_card: dark_theme ? "#28282D" : "#FFFFFF"
    readonly property color c_text_primary: dark_theme ? "#F2F2F5" : "#202025"
    readonly property color c_text_secondary: dark_theme ? "#B1B1BC" : "#686873"
    readonly property color c_text_tertiary: dark_theme ? "#92929E" : "#777780"
    readonly property color c_error_surface: dark_theme ? "#3B2525" : "#FFF0F0"

    // ---- derived state
    readonly property real inset: native_frame ? 0 : 4
    readonly property int chip_rows: category_filters ? category_filters.count : 0
    // A list beyond what the window can hold shows as empty rather than stalling the loop.
    readonly property int max_model_rows: 1048576
    readonly property int result_rows: {
        var n = results_model ? results_model.count : 0;
        if (n > max_model_rows) {
            console.warn("launcher: result list of " + n + " rows is too long to show");
            return 0;
        }
        return n;
    }
    readonly property int detail_action_rows: detail_actions_model ? detail_actions_model.count : 0
    readonly property bool compact_collapsed: compact_search && query_empty && !session_active && !compact_expanded
    readonly property real collapsed_height: native_frame ? 56 : 64
    readonly property real panel_inner_width: width - 2 * inset
    readonly property real panel_inner_height: height - 2 * inset
    readonly property real content_width: panel_inner_width - 24
    readonly property real preferred_window_height: 5 * list_item_height + 100 + (chip_rows > 0 ? 36 : 0)
    readonly property real minimum_window_height: compact_collapsed ? collapsed_height : preferred_window_height
    readonly property real content_height: compact_collapsed ? collapsed_height : window_height
    readonly property real results_area_height: compact_collapsed ? 0
        : Math.max(0, height - 2 * inset - 92 - (chip_rows > 0 ? 36 : 0))
    readonly property bool detail_visible: detail_open && (selected_index >= 0 || detail_from_empty_state)
    readonly property real detail_share: (detail_preferred_width > 0 && width > 0) ? detail_preferred_width / width : 0.5
    readonly property real results_width: content_width - (detail_visible ? content_width * detail_share + 2 : 0)
    readonly property real detail_panel_width: content_width * detail_share - 6
    readonly property real detail_content_height: detail_blocks_height + 118 + (detail_action_rows > 0 ? 50 : 0)
    readonly property real detail_actions_area_height: Math.max(detail_content_height, Math.max(0, results_area_height - 6))
    readonly property real detail_blocks_area_height: detail_actions_area_height - (detail_action_rows > 0 ? 168 : 118)
    // The light arrow on the dark palette and the dark arrow on the light one, so it stays visible.
    readonly property string back_glyph_name: dark_theme ? "arrow-left-light" : "arrow-left-dark"
    readonly property bool query_text_empty: search_input.text === ""
    // The settings button is 66 wide unless its label needs more (as "Settings" does in wide
    // fonts); the search field gives up what the button takes.
    readonly property real settings_button_width: Math.max(66, Math.ceil(29 + settings_label.implicitWidth + 6))
    readonly property real search_field_width: content_width - 52 - 12 - settings_button_width
    property real search_scroll_x: 6
    readonly property real search_text_width: search_input.contentWidth
    property bool category_bar_focused: false
    property int focused_chip_index: 0
    property real context_menu_x: 0
    property real context_menu_y: 0
    property bool suppress_row_click: false
    property real results_viewport_y: 0
    readonly property int section_header_count: {
        if (!results_model || result_rows <= 0)
            return 0;
        var last = results_model.row(result_rows - 1, results_model.revision);
        return last.sections_before + (last.section_id !== "" ? 1 : 0);
    }
    readonly property real results_content_height: result_rows * list_item_height + 27 * section_header_count
    readonly property int visible_row_start: Math.max(0, to_int(nearest((-results_viewport_y - 27 * section_header_count) / list_item_height) - 2))
    readonly property int visible_row_end: Math.min(result_rows, to_int(nearest((results_area_height - results_viewport_y) / list_item_height) + 1))
    readonly property int visible_row_count: Math.max(0, visible_row_end - visible_row_start)

    // Context menu box.
    readonly property real context_menu_box_width: Math.min(context_menu_width, Math.max(0, width - 2 * inset))
    readonly property real context_menu_box_height: Math.min(Math.max(0, height - 2 * inset),
        Math.max(40, (context_menu_entries ? context_menu_entries.count : 0) * 32 + 10))
    readonly property real context_menu_box_x: {
        var x0 = context_menu_from_keyboard ? (width - (native_frame ? 8 : 12)) - context_menu_box_width
            : (context_menu_x + context_menu_box_width <= width - inset ? context_menu_x : context_menu_x - context_menu_box_width);
        return Math.max(inset, Math.min(x0, width - inset - context_menu_box_width));
    }
    readonly property real context_menu_box_y: {
        var y0 = context_menu_from_keyboard ? (height - (native_frame ? 36 : 40)) - context_menu_box_height
            : (context_menu_y + context_menu_box_height <= height - inset ? context_menu_y : context_menu_y - context_menu_box_height);
        return Math.max(inset, Math.min(y0, height - inset - context_menu_box_height));
    }

    // ---- window element
    title: "Vemra"
    flags: Qt.Window | Qt.FramelessWindowHint
    color: native_frame ? window_background_color : "transparent"
    visible: false
    width: 900
    height: 350
    minimumWidth: Math.min(520, screen_width_limit)
    minimumHeight: Math.min(minimum_window_height, screen_height_limit)
    // A hand-edited size never reaches past the screen.
    maximumWidth: screen_width_limit
    maximumHeight: Math.min(1000000, screen_height_limit)
    readonly property real screen_width_limit: Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : 16777215
    readonly property real screen_height_limit: Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : 16777215

    // ---- helpers
    function nearest(x) {
        return x < 0 ? -Math.round(-x) : Math.round(x);
    }
    function to_int(x) {
        if (isNaN(x))
            return 0;
        if (x > 2147483520)
            return 2147483647;
        if (x < -2147483648)
            return -2147483648;
        return Math.trunc(x);
    }
    function tr(source) {
        return Texts.translate(source, language_index);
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
    function rem(factor) {
        return Math.max(1, Math.round(font_size * factor));
    }
    function result_row(i) {
        return results_model ? results_model.row(i, results_model.revision) : null;
    }

    // ---- search input and keys
    function focus_search_input() {
        search_input.forceActiveFocus();
    }
    function handle_search_text_edited() {
        var t = search_input.text;
        var r = view.rewrite_search_text(t);
        if (r !== t)
            search_input.text = r;
        view.results_ready = false;
        view.search_text_edited(search_input.text);
    }
    // Returns whether the key was consumed.
    function handle_launcher_key(key, modifiers) {
        var ctrl = (modifiers & Qt.ControlModifier) !== 0;
        var shift = (modifiers & Qt.ShiftModifier) !== 0;
        if (key === Qt.Key_Down) {
            select_next_result();
            return true;
        }
        if (key === Qt.Key_Up) {
            select_previous_result();
            return true;
        }
        var menu_key = key === Qt.Key_Menu || (key === Qt.Key_F10 && shift) || (key === Qt.Key_M && ctrl && !shift);
        if (menu_key && selected_index >= 0) {
            view.context_menu_requested(selected_index, true);
            return true;
        }
        if (key === Qt.Key_Return || key === Qt.Key_Enter) {
            // The rows shown are an older text's: the handler keeps Enter for the answer on its way.
            if (!results_ready || selected_index >= 0) {
                view.result_chosen(selected_index);
                return true;
            }
            if (session_submit_allowed) {
                view.submit_session_query();
                return true;
            }
            if (empty_state_title !== "") {
                view.empty_state_clicked();
                return true;
            }
            return false;
        }
        if (key === Qt.Key_Escape) {
            if (detail_visible)
                view.escape_detail();
            else if (session_active)
                view.exit_session();
            else
                view.hide_requested();
            return true;
        }
        return false;
    }

    // ---- result navigation
    function select_previous_result() {
        var n = result_rows;
        if (Math.abs(n) < 0.000001)
            return;
        view.selected_index = Math.max(selected_index - 1, 0);
    }
    function select_next_result() {
        if (compact_search && query_empty && !session_active && !compact_expanded) {
            view.compact_expanded = true;
            view.compact_expand_requested();
        }
        var n = result_rows;
        if (Math.abs(n) < 0.000001)
            return;
        view.selected_index = Math.min(selected_index + 1, n - 1);
    }
    function scroll_selected_result_into_view() {
        var s = selected_index;
        if (s < 0 || s >= result_rows)
            return;
        var r = result_row(s);
        var h = list_item_height;
        var top = s * h + 27 * r.sections_before;
        var bottom = top + (r.section_id !== "" ? 27 : 0) + h;
        if (top + results_viewport_y < 0)
            set_results_viewport_y(Math.min(0, Math.max(results_area_height - results_content_height, -top)));
        if (bottom + results_viewport_y > results_area_height)
            set_results_viewport_y(Math.min(0, Math.max(results_area_height - results_content_height, results_area_height - bottom)));
    }
    function set_results_viewport_y(v) {
        results_viewport_y = v;
    }
    // The list never stays scrolled past its end when the content shrinks.
    function clamp_results_viewport() {
        var lowest = Math.min(0, results_area_height - results_content_height);
        if (results_viewport_y < lowest)
            results_viewport_y = lowest;
        else if (results_viewport_y > 0)
            results_viewport_y = 0;
    }
    onResults_content_heightChanged: clamp_results_viewport()
    onResults_area_heightChanged: clamp_results_viewport()
    onResults_viewport_yChanged: {
        if (results_view.contentY !== -results_viewport_y)
            results_view.contentY = -results_viewport_y;
    }

    // ---- category bar
    function choose_category_chip(i) {
        if (!category_filters || i < 0 || i >= chip_rows)
            return;
        focused_chip_index = i;
        view.category_filter_chosen(category_filters.row(i, category_filters.revision).text);
        // The handler has moved category_filter_index by now.
        scroll_category_chip_into_view();
    }
    function scroll_category_chip_into_view() {
        if (category_bar_region.item)
            category_bar_region.item.scroll_chip_into_view();
    }
    function move_category_chip(delta) {
        if (chip_rows <= 0)
            return;
        choose_category_chip(Math.max(0, Math.min(chip_rows - 1, category_filter_index + delta)));
    }
    function handle_category_bar_key(key, modifiers) {
        if (modifiers & (Qt.AltModifier | Qt.ControlModifier | Qt.ShiftModifier | Qt.MetaModifier))
            return false;
        switch (key) {
        case Qt.Key_Left: move_category_chip(-1); return true;
        case Qt.Key_Right: move_category_chip(1); return true;
        case Qt.Key_Home: choose_category_chip(0); return true;
        case Qt.Key_End: choose_category_chip(chip_rows - 1); return true;
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            choose_category_chip(category_filter_index);
            focus_search_input();
            return true;
        case Qt.Key_Up:
            focus_search_input();
            select_previous_result();
            return true;
        case Qt.Key_Down:
            focus_search_input();
            select_next_result();
            return true;
        case Qt.Key_Escape:
            focus_search_input();
            return true;
        }
        return false;
    }
    function category_bar_focus_lost() {
        category_bar_focused = false;
        if (chip_rows === 0 || compact_collapsed)
            focus_search_input();
    }

    // ---- caret requests: the position is a byte offset into the UTF-8 text
    function move_caret_on_request() {
        var p = view.utf16_index_of_byte_offset(search_input.text, search_cursor_request);
        search_input.select(p, p);
        search_input.cursorPosition = p;
    }

    // ---- change handlers, run after the writes that caused them have settled, in this order
    ChangeWatch {
        id: chips_watch
        value: root.category_filters
        onValueChanged: root.schedule_change_handlers()
        onSettled: root.refocus_search_when_chips_vanish()
    }
    ChangeWatch {
        id: chip_count_watch
        value: root.chip_rows
        onValueChanged: root.schedule_change_handlers()
        onSettled: root.refocus_search_when_chips_vanish()
    }
    ChangeWatch {
        id: context_menu_watch
        value: root.context_menu_shown
        onValueChanged: root.schedule_change_handlers()
        onSettled: (now) => { if (!now) root.focus_search_input(); }
    }
    ChangeWatch {
        id: detail_watch
        value: root.detail_visible
        onValueChanged: root.schedule_change_handlers()
        onSettled: (now) => { if (!now) root.focus_search_input(); }
    }
    ChangeWatch {
        id: visible_rows_watch
        value: root.visible_row_start + "," + root.visible_row_end + "," + root.results_area_height
        onValueChanged: root.schedule_change_handlers()
        onSettled: root.view.visible_rows_changed(root.visible_row_start, root.visible_row_end)
    }
    ChangeWatch {
        id: caret_watch
        value: root.search_cursor_serial
        onValueChanged: root.schedule_change_handlers()
        onSettled: root.move_caret_on_request()
    }
    ChangeWatch {
        id: selection_watch
        value: root.selected_index
        onValueChanged: root.schedule_change_handlers()
        // The row is in view before the handler hears of it.
        onSettled: {
            root.scroll_selected_result_into_view();
            root.view.selected_index_changed(root.selected_index);
        }
    }
    readonly property var change_watches: [chips_watch, chip_count_watch, context_menu_watch, detail_watch,
        visible_rows_watch, caret_watch, selection_watch]
    property bool change_pass_pending: false
    function schedule_change_handlers() {
        if (change_pass_pending)
            return;
        change_pass_pending = true;
        Qt.callLater(run_change_handlers);
    }
    function run_change_handlers() {
        change_pass_pending = false;
        for (var i = 0; i < change_watches.length; ++i)
            change_watches[i].check();
    }
    function refocus_search_when_chips_vanish() {
        if (chip_rows === 0 && category_bar_focused)
            focus_search_input();
    }
    Component.onCompleted: run_change_handlers()

    // Program code's navigation requests.
    Connections {
        target: root.view
        function onFocus_search_input_requested() { root.focus_search_input(); }
        function onSelect_next_result_requested() { root.select_next_result(); }
        function onSelect_previous_result_requested() { root.select_previous_result(); }
        function onScroll_selected_result_into_view_requested() { root.scroll_selected_result_into_view(); }
    }

    // ---- element tree
    Rectangle {
        id: panel
        objectName: "panel"
        x: root.inset
        y: root.inset
        width: root.panel_inner_width
        height: root.panel_inner_height
        color: root.c_background
        border.width: root.native_frame ? 0 : 1
        border.color: root.c_border
        radius: root.native_frame ? 0 : 12

        readonly property bool chip_bar_present: category_bar_region.active
        readonly property real content_y: chip_bar_present ? 92 : 56

        Item {
            id: header
            objectName: "header"
            x: 12
            y: 8
            width: root.content_width
            height: 40

            Item {
                id: back_button
                objectName: "back_button"
                x: root.session_active ? 0 : -22
                width: 22
                height: 40
                opacity: root.session_active ? 1 : 0
                clip: true

                MouseArea {
                    id: back_touch
                    anchors.fill: parent
                    // Hidden outside a session, so it must not take clicks either.
                    enabled: root.session_active
                    hoverEnabled: true
                    onClicked: root.view.session_chip_clicked()
                }
                Rectangle {
                    y: 6
                    width: 22
                    height: 28
                    radius: 8
                    color: root.session_active && back_touch.containsMouse ? root.c_surface : "transparent"
                }
                Image {
                    objectName: "back_arrow"
                    x: 5
                    y: 8
                    width: 12
                    height: 12
                    visible: root.back_glyph_name !== ""
                    source: root.glyph_picture(root.back_glyph_name)
                    sourceSize: Qt.size(12, 12)
                    fillMode: Image.PreserveAspectFit
                    Accessible.role: Accessible.Graphic
                }
            }

            HeaderIcon {
                id: header_icon
                objectName: "header_icon"
                x: 28
                y: 8
                win: root
            }

            Item {
                id: search_field
                objectName: "search_field"
                x: 52
                width: root.search_field_width
                height: 40
                clip: true

                Text {
                    id: placeholder
                    objectName: "search_placeholder"
                    x: root.search_scroll_x
                    width: search_field.width - root.search_scroll_x
                    height: 40
                    visible: root.query_text_empty
                    text: root.session_active ? root.session_title : root.tr("Search apps, files, settings, and more")
                    textFormat: Text.PlainText
                    font.family: root.font_family
                    font.pixelSize: root.rem(1.1429)
                    color: root.c_text_tertiary
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                TextInput {
                    id: search_input
                    objectName: "search_input"
                    x: root.search_scroll_x
                    width: Math.max(search_field.width, root.search_text_width)
                    height: 40
                    focus: true
                    autoScroll: false
                    font.family: root.font_family
                    font.pixelSize: root.rem(1.1429)
                    color: root.c_text_primary
                    selectionColor: root.accent_color
                    selectedTextColor: "#FFFFFF"
                    verticalAlignment: TextInput.AlignVCenter
                    selectByMouse: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: text
                    Accessible.description: root.tr("Search apps, files, settings, and more")

                    Keys.onPressed: (event) => {
                        event.accepted = root.handle_launcher_key(event.key, event.modifiers);
                    }
                    onTextEdited: root.handle_search_text_edited()
                    onCursorRectangleChanged: {
                        var cx = cursorRectangle.x;
                        var f = search_field.width;
                        if (root.search_scroll_x + cx < 6)
                            root.search_scroll_x = 6 - cx;
                        else if (root.search_scroll_x + cx > f - 6 - 1)
                            root.search_scroll_x = f - 6 - cx - 1;
                    }
                }
            }

            Rectangle {
                id: settings_button
                objectName: "settings_button"
                x: header.width - 4 - root.settings_button_width
                y: 4
                width: root.settings_button_width
                height: 32
                radius: 8
                color: settings_touch.containsMouse ? root.c_surface : "transparent"

                MouseArea {
                    id: settings_touch
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: root.view.settings_requested()
                }
                Image {
                    objectName: "settings_icon"
                    x: 8
                    y: 8
                    width: 16
                    height: 16
                    source: root.glyph_picture("settings")
                    sourceSize: Qt.size(16, 16)
                    fillMode: Image.PreserveAspectFit
                    Accessible.role: Accessible.Graphic
                }
                Text {
                    id: settings_label
                    objectName: "settings_label"
                    x: 29
                    width: root.settings_button_width - 32
                    height: 32
                    text: root.tr("Settings")
                    textFormat: Text.PlainText
                    font.family: root.font_family
                    font.pixelSize: root.rem(0.7857)
                    color: root.c_text_secondary
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        // Region 0: the category filter bar.
        Loader {
            id: category_bar_region
            objectName: "category_bar_region"
            x: 12
            y: 56
            width: root.content_width
            height: 28
            active: root.chip_rows > 0 && !root.compact_collapsed
            sourceComponent: CategoryFilterBar { win: root }
        }

        Item {
            id: content_area
            objectName: "content_area"
            x: 12
            y: panel.content_y
            width: root.content_width
            height: root.results_area_height
            clip: true

            Item {
                id: results_wrapper
                width: parent.width
                height: parent.height
                visible: !root.compact_collapsed

                Flickable {
                    id: results_view
                    objectName: "results_view"
                    opacity: root.results_opacity
                    Behavior on opacity {
                        enabled: root.animations_enabled && root.results_revealed
                        NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
                    }
                    width: root.results_width
                    height: root.results_area_height
                    contentWidth: root.results_width
                    contentHeight: root.results_content_height
                    boundsBehavior: Flickable.StopAtBounds
                    flickableDirection: Flickable.VerticalFlick
                    clip: true
                    onContentYChanged: {
                        if (root.results_viewport_y !== -contentY)
                            root.results_viewport_y = -contentY;
                    }
                    Item {
                        id: results_content
                        objectName: "results_content"
                        width: root.results_width
                        height: root.results_content_height

                        // Region 1: only the rows near the viewport exist.
                        Repeater {
                            id: result_rows_region
                            objectName: "result_rows_region"
                            model: root.visible_row_count
                            delegate: ResultRow {
                                win: root
                                row_number: index
                            }
                        }
                    }
                    // Shown only while the content is wider than the viewport, which the rows
                    // never make it.
                    ScrollBar.horizontal: ScrollBar {
                        id: results_horizontal_bar
                        objectName: "results_horizontal_bar"
                        policy: ScrollBar.AsNeeded
                        visible: size < 1.0
                        contentItem: Rectangle {
                            implicitHeight: results_horizontal_bar.hovered || results_horizontal_bar.pressed ? 6 : 2
                            radius: height / 2
                            color: root.dark_theme ? "#8C8C96" : "#9A9AA4"
                        }
                        background: Rectangle {
                            implicitHeight: 14
                            radius: 7
                            color: results_horizontal_bar.hovered ? (root.dark_theme ? "#2C2C2C" : "#F0F0F0") : "transparent"
                        }
                    }
                }
                // The vertical scroll bar: a thin thumb on a 14-wide track that widens, with a
                // track and arrows, while the pointer is over it.
                Item {
                    id: results_scroll_bar
                    objectName: "results_scroll_bar"
                    readonly property real track_length: height
                    readonly property real max_scroll: Math.max(0, root.results_content_height - root.results_area_height)
                    readonly property real thumb_length: root.results_content_height > 0
                        ? Math.max(16, (track_length - 32) * root.results_area_height / root.results_content_height) : 16
                    readonly property real scrolled: Math.min(max_scroll, Math.max(0, -root.results_viewport_y))
                    readonly property bool hovered: bar_touch.containsMouse || bar_touch.pressed
                    property real drag_start_y: 0
                    property real drag_start_scroll: 0
                    property real drag_max_scroll: 0
                    function take_snapshot(pointer_y) {
                        drag_start_y = pointer_y;
                        drag_start_scroll = scrolled;
                        drag_max_scroll = max_scroll;
                    }
                    function scroll_to(distance) {
                        root.set_results_viewport_y(-Math.min(max_scroll, Math.max(0, distance)));
                    }
                    x: root.results_width - 14
                    y: 0
                    width: 14
                    height: root.results_area_height
                    visible: root.results_content_height > root.results_area_height

                    Rectangle {
                        anchors.fill: parent
                        radius: 7
                        border.width: 1
                        border.color: color
                        color: results_scroll_bar.hovered ? (root.dark_theme ? "#2C2C2C" : "#F0F0F0") : "transparent"
                    }
                    MouseArea {
                        id: bar_touch
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.LeftButton
                        onPressed: function(mouse) { results_scroll_bar.take_snapshot(mouse.y); }
                        onPositionChanged: function(mouse) {
                            if (!pressed)
                                return;
                            var bar = results_scroll_bar;
                            if (Math.abs(bar.max_scroll - bar.drag_max_scroll) >= 0.000001)
                                bar.take_snapshot(mouse.y);
                            var travel = bar.track_length - 32 - bar.thumb_length;
                            if (travel <= 0)
                                return;
                            bar.scroll_to(bar.drag_start_scroll + (mouse.y - bar.drag_start_y) * bar.max_scroll / travel);
                        }
                        onWheel: function(wheel) {
                            if (wheel.angleDelta.y === 0 && wheel.pixelDelta.y === 0) {
                                wheel.accepted = false;
                                return;
                            }
                            var delta = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y;
                            results_scroll_bar.scroll_to(-root.results_viewport_y - delta);
                        }
                    }
                    Rectangle {
                        id: results_scroll_thumb
                        objectName: "results_scroll_thumb"
                        width: results_scroll_bar.hovered ? 6 : 2
                        Behavior on width {
                            enabled: root.animations_enabled
                            NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
                        }
                        x: results_scroll_bar.width - 4 - width
                        y: 16 + (results_scroll_bar.track_length - 32 - height)
                            * (results_scroll_bar.max_scroll > 0 ? results_scroll_bar.scrolled / results_scroll_bar.max_scroll : 0)
                        height: results_scroll_bar.thumb_length
                        radius: width / 2
                        color: root.dark_theme ? "#8C8C96" : "#9A9AA4"
                    }
                    Repeater {
                        model: 2
                        delegate: Item {
                            required property int index
                            objectName: index === 0 ? "results_scroll_up" : "results_scroll_down"
                            x: 3
                            y: index === 0 ? 4 : results_scroll_bar.track_length - 10
                            width: 8
                            height: 6
                            opacity: results_scroll_bar.hovered ? 1 : 0
                            Canvas {
                                anchors.fill: parent
                                property bool dark: root.dark_theme
                                onDarkChanged: requestPaint()
                                onPaint: {
                                    var c = getContext("2d");
                                    c.reset();
                                    c.fillStyle = root.dark_theme ? "#8C8C96" : "#9A9AA4";
                                    c.beginPath();
                                    if (index === 0) {
                                        c.moveTo(0, 6); c.lineTo(4, 0); c.lineTo(8, 6);
                                    } else {
                                        c.moveTo(0, 0); c.lineTo(4, 6); c.lineTo(8, 0);
                                    }
                                    c.closePath();
                                    c.fill();
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: results_scroll_bar.scroll_to(results_scroll_bar.scrolled + (index === 0 ? -10 : 10))
                            }
                        }
                    }
                }
            }

            Item {
                id: detail_wrapper
                objectName: "detail_wrapper"
                width: parent.width
                height: parent.height
                visible: root.detail_visible

                Rectangle {
                    id: detail_frame
                    objectName: "detail_panel"
                    x: root.results_width + 6
                    width: root.detail_panel_width
                    height: Math.max(0, root.results_area_height - 6)
                    color: root.c_card
                    border.width: 1
                    border.color: root.c_border
                    radius: 8
                    clip: true

                    Flickable {
                        id: detail_view
                        anchors.fill: parent
                        contentWidth: root.detail_panel_width
                        contentHeight: root.detail_actions_area_height
                        interactive: root.detail_scrollable || root.detail_content_height > Math.max(0, root.results_area_height - 6)
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true

                        Item {
                            id: detail_column
                            width: root.detail_panel_width
                            height: root.detail_actions_area_height

                            Text {
                                objectName: "detail_title"
                                x: 20
                                y: 18
                                width: root.detail_panel_width - 40
                                height: 24
                                text: root.detail_title
                                textFormat: Text.PlainText
                                font.family: root.font_family
                                font.pixelSize: root.rem(1.2143)
                                font.weight: 600
                                color: root.c_text_primary
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            Text {
                                objectName: "detail_subtitle"
                                x: 20
                                y: 44
                                width: root.detail_panel_width - 40
                                height: 18
                                text: root.detail_subtitle
                                textFormat: Text.PlainText
                                font.family: root.font_family
                                font.pixelSize: root.rem(0.7857)
                                color: root.c_text_secondary
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            Item {
                                id: block_column
                                objectName: "detail_block_column"
                                x: 20
                                y: 76
                                width: root.detail_panel_width - 40
                                height: root.detail_blocks_area_height

                                // Region 2: the detail blocks.
                                Repeater {
                                    objectName: "detail_blocks_region"
                                    model: root.detail_blocks_model ? root.detail_blocks_model.count : 0
                                    delegate: DetailBlockRow {
                                        win: root
                                        block_index: index
                                    }
                                }
                            }
                            // Region 3: the detail action buttons.
                            Repeater {
                                objectName: "detail_actions_region"
                                model: root.detail_action_rows
                                delegate: DetailActionButton {
                                    win: root
                                    action_index: index
                                }
                            }
                            Text {
                                objectName: "detail_source"
                                x: 20
                                y: root.detail_actions_area_height - 42
                                width: root.detail_panel_width - 40
                                height: 18
                                text: root.detail_source
                                textFormat: Text.PlainText
                                font.family: root.font_family
                                font.pixelSize: root.rem(0.7143)
                                color: root.c_text_tertiary
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }
                }
            }

            // Region 4: the empty state, over the results and the detail panel.
            Loader {
                id: empty_state_region
                objectName: "empty_state_region"
                width: parent.width
                height: parent.height
                active: root.result_rows === 0 && (search_input.text !== "" || root.session_active)
                        && root.results_ready && !root.detail_visible
                sourceComponent: EmptyStatePanel { win: root }
            }
        }

        // Region 5: the footer.
        Loader {
            id: footer_region
            objectName: "footer_region"
            x: 12
            y: panel.content_y + root.results_area_height + 8
            width: root.content_width
            height: 24
            active: !root.compact_collapsed
            sourceComponent: FooterBar { win: root }
        }

        // Region 6: the divider under the header.
        Loader {
            id: divider_region
            objectName: "divider_region"
            x: 12
            y: 51.5
            width: root.content_width
            height: 1
            active: !root.compact_collapsed
            // Drawn on a whole pixel row: a line straddling two rows would not show.
            sourceComponent: Item {
                Rectangle {
                    y: -0.5
                    width: parent.width
                    height: 1
                    color: root.c_border
                }
            }
        }
    }

    // Region 7: the error toast.
    Loader {
        id: error_toast_region
        objectName: "error_toast_region"
        anchors.fill: parent
        active: root.error_text !== ""
        sourceComponent: ErrorToast { win: root }
    }

    // Region 8: the context menu, over everything.
    Loader {
        id: context_menu_region
        objectName: "context_menu_region"
        anchors.fill: parent
        active: root.context_menu_shown
        sourceComponent: ContextMenu { win: root }
        // Once in the window, the menu takes the focus into its key scope.
        onLoaded: item.run_opening_rule()
    }
}
