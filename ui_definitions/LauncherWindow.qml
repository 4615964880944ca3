pragma ComponentBehavior: Bound
import QtQuick
import Vemra.Ui

// The launcher window. It binds to `view`, the view model program code writes, and to `layout`,
// the geometry computed in C++; every user action leaves through the view model's invokables.
// The regions are files of their own (SearchBar, CategoryFilterBar, ResultList, DetailPanel,
// EmptyStatePanel, FooterBar, ErrorToast, ContextMenu); each is given those two objects and
// `theme`, and what it cannot settle through the view model it raises as a signal here. The root
// keeps what ties them together: the key routing, the row navigation, the change handlers and
// the placement of the regions in the panel.
// A conditional region is a Repeater of zero or one instance: Qt 6.4's Loader cannot make a
// bound component, and bound components let the linter follow this file's ids into them.
Window {
    id: root
    objectName: "launcher_window"

    // ---- set by the wrapper before any binding runs
    required property LauncherViewModel view
    required property LauncherLayout layout
    readonly property LauncherTheme theme: LauncherTheme {
        view: root.view
        layout: root.layout
    }

    // ---- what only the window changes and no C++ reads
    property int focused_chip_index: 0

    // ---- window element
    title: "Vemra"
    flags: Qt.Window | Qt.FramelessWindowHint
    color: view.native_frame ? layout.window_background_color : "transparent"
    visible: false
    width: 900
    height: 350
    minimumWidth: Math.min(520, screen_width_limit)
    minimumHeight: Math.min(layout.minimum_window_height, screen_height_limit)
    // A hand-edited size never reaches past the screen.
    maximumWidth: screen_width_limit
    maximumHeight: Math.min(1000000, screen_height_limit)
    readonly property real screen_width_limit: Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : 16777215
    readonly property real screen_height_limit: Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : 16777215

    // ---- helpers
    function result_row(i) {
        var model = view.results_model;
        return model ? model.row(i, model.revision) : null;
    }

    // ---- search input and keys
    function focus_search_input() {
        search_bar.input.forceActiveFocus();
    }
    // Returns whether the key was consumed.
    function handle_launcher_key(key, modifiers) {
        var ctrl = (modifiers & Qt.ControlModifier) !== 0;
        var shift = (modifiers & Qt.ShiftModifier) !== 0;
        var selected = view.selected_index;
        if (key === Qt.Key_Down) {
            select_next_result();
            return true;
        }
        if (key === Qt.Key_Up) {
            select_previous_result();
            return true;
        }
        var menu_key = key === Qt.Key_Menu || (key === Qt.Key_F10 && shift) || (key === Qt.Key_M && ctrl && !shift);
        if (menu_key && selected >= 0) {
            view.context_menu_requested(selected, true);
            return true;
        }
        // The keys the row's menu shows beside its entries; a row without that entry leaves
        // the key unconsumed rather than launching it some other way.
        var only_ctrl = ctrl && (modifiers & (Qt.AltModifier | Qt.MetaModifier)) === 0;
        if (only_ctrl && selected >= 0) {
            if (key === Qt.Key_O && !shift)
                return view.context_shortcut("open-directory");
            if ((key === Qt.Key_Return || key === Qt.Key_Enter) && shift)
                return view.context_shortcut("run-as-admin");
        }
        if (key === Qt.Key_Return || key === Qt.Key_Enter) {
            // The rows shown are an older text's: the handler keeps Enter for the answer on its way.
            if (!view.results_ready || selected >= 0) {
                view.result_chosen(selected);
                return true;
            }
            if (view.session_submit_allowed) {
                view.submit_session_query();
                return true;
            }
            if (view.empty_state.title !== "") {
                view.empty_state_clicked();
                return true;
            }
            return false;
        }
        if (key === Qt.Key_Escape) {
            if (layout.detail_visible)
                view.escape_detail();
            else if (view.session_active)
                view.exit_session();
            else
                view.hide_requested();
            return true;
        }
        return false;
    }

    // ---- result navigation
    function select_previous_result() {
        var n = layout.result_rows;
        if (n === 0)
            return;
        view.selected_index = Math.max(view.selected_index - 1, 0);
    }
    function select_next_result() {
        if (view.compact_search && view.query_empty && !view.session_active && !view.compact_expanded) {
            view.compact_expanded = true;
            view.compact_expand_requested();
        }
        var n = layout.result_rows;
        if (n === 0)
            return;
        view.selected_index = Math.min(view.selected_index + 1, n - 1);
    }
    function scroll_selected_result_into_view() {
        var s = view.selected_index;
        if (s < 0 || s >= layout.result_rows)
            return;
        var r = result_row(s);
        var h = view.list_item_height;
        var area = layout.results_area_height;
        var lowest = area - layout.results_content_height;
        var header = layout.section_header_height;
        var top = s * h + header * r.sections_before;
        var bottom = top + (r.section_id !== "" ? header : 0) + h;
        if (top + layout.results_viewport_y < 0)
            layout.results_viewport_y = Math.min(0, Math.max(lowest, -top));
        if (bottom + layout.results_viewport_y > area)
            layout.results_viewport_y = Math.min(0, Math.max(lowest, area - bottom));
    }

    // ---- category bar
    function choose_category_chip(i) {
        var chips = view.category_filters;
        if (!chips || i < 0 || i >= layout.chip_rows)
            return;
        focused_chip_index = i;
        view.category_filter_chosen(chips.row(i, chips.revision).text);
        // The handler has moved category_filter_index by now.
        scroll_category_chip_into_view();
    }
    function scroll_category_chip_into_view() {
        var bar = category_bar_region.itemAt(0) as CategoryFilterBar;
        if (bar)
            bar.scroll_chip_into_view();
    }
    function move_category_chip(delta) {
        var n = layout.chip_rows;
        if (n <= 0)
            return;
        choose_category_chip(Math.max(0, Math.min(n - 1, view.category_filter_index + delta)));
    }
    function handle_category_bar_key(key, modifiers) {
        if (modifiers & (Qt.AltModifier | Qt.ControlModifier | Qt.ShiftModifier | Qt.MetaModifier))
            return false;
        switch (key) {
        case Qt.Key_Left: move_category_chip(-1); return true;
        case Qt.Key_Right: move_category_chip(1); return true;
        case Qt.Key_Home: choose_category_chip(0); return true;
        case Qt.Key_End: choose_category_chip(layout.chip_rows - 1); return true;
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            choose_category_chip(view.category_filter_index);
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
        layout.category_bar_focused = false;
        if (layout.chip_rows === 0 || layout.compact_collapsed)
            focus_search_input();
    }

    // ---- caret requests: the position is a byte offset into the UTF-8 text
    function move_caret_on_request() {
        var input = search_bar.input;
        var p = view.utf16_index_of_byte_offset(input.text, view.search_cursor_request);
        input.select(p, p);
        input.cursorPosition = p;
    }

    // ---- change handlers, run after the writes that caused them have settled, in this order
    ChangeWatch {
        id: refocus_search_when_chips_gone
        values: [root.view.category_filters, root.layout.chip_rows]
        onValuesChanged: root.schedule_change_handlers()
        onSettled: root.refocus_search_when_chips_vanish()
    }
    ChangeWatch {
        id: refocus_search_on_flag
        values: [root.view.context_menu.shown]
        onValuesChanged: root.schedule_change_handlers()
        onSettled: (now) => { if (!now[0]) root.focus_search_input(); }
    }
    ChangeWatch {
        id: refocus_search_after_detail
        values: [root.layout.detail_visible]
        onValuesChanged: root.schedule_change_handlers()
        onSettled: (now) => { if (!now[0]) root.focus_search_input(); }
    }
    ChangeWatch {
        id: track_visible_rows
        values: [root.layout.visible_row_start, root.layout.visible_row_end, root.layout.results_area_height]
        onValuesChanged: root.schedule_change_handlers()
        onSettled: root.view.visible_rows_changed(root.layout.visible_row_start, root.layout.visible_row_end)
    }
    ChangeWatch {
        id: apply_search_selection_request
        values: [root.view.search_cursor_serial]
        onValuesChanged: root.schedule_change_handlers()
        onSettled: root.move_caret_on_request()
    }
    ChangeWatch {
        id: track_selected_index
        values: [root.view.selected_index]
        onValuesChanged: root.schedule_change_handlers()
        // The row is in view before the handler hears of it.
        onSettled: {
            root.scroll_selected_result_into_view();
            root.view.selected_index_changed(root.view.selected_index);
        }
    }
    readonly property var change_watches: [refocus_search_when_chips_gone, refocus_search_on_flag,
        refocus_search_after_detail, track_visible_rows, apply_search_selection_request, track_selected_index]
    property bool change_pass_pending: false
    function schedule_change_handlers() {
        if (change_pass_pending)
            return;
        change_pass_pending = true;
        // Qt.callLater is a method; the 6.4 linter takes it for a property.
        Qt.callLater(run_change_handlers); // qmllint disable type
    }
    function run_change_handlers() {
        change_pass_pending = false;
        for (var i = 0; i < change_watches.length; ++i)
            change_watches[i].check();
    }
    function refocus_search_when_chips_vanish() {
        if (layout.chip_rows === 0 && layout.category_bar_focused)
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
        function onSearch_text_requested(text) { search_bar.input.text = text; }
    }

    // ---- element tree: the panel's column (header, chips, content, footer), then the overlays
    Rectangle {
        id: panel
        objectName: "panel"
        x: root.layout.inset
        y: root.layout.inset
        width: root.layout.panel_inner_width
        height: root.layout.panel_inner_height
        color: root.theme.background
        border.width: root.view.native_frame ? 0 : 1
        border.color: root.theme.border
        radius: root.view.native_frame ? 0 : 12

        readonly property bool chip_bar_present: category_bar_region.count > 0
        readonly property real content_y: chip_bar_present ? 92 : 56

        SearchBar {
            id: search_bar
            x: 12
            y: 8
            width: root.layout.content_width
            view: root.view
            layout: root.layout
            theme: root.theme
            onKey_pressed: (event) => { event.accepted = root.handle_launcher_key(event.key, event.modifiers); }
        }

        // Region 0: the category filter bar.
        Repeater {
            id: category_bar_region
            objectName: "category_bar_region"
            model: root.layout.chip_rows > 0 && !root.layout.compact_collapsed ? 1 : 0
            delegate: CategoryFilterBar {
                x: 12
                y: 56
                width: root.layout.content_width
                height: 28
                view: root.view
                layout: root.layout
                theme: root.theme
                onKey_pressed: (event) => { event.accepted = root.handle_category_bar_key(event.key, event.modifiers); }
                onFocus_lost: root.category_bar_focus_lost()
                onChip_clicked: root.focus_search_input()
            }
        }

        Item {
            id: content_area
            objectName: "content_area"
            x: 12
            y: panel.content_y
            width: root.layout.content_width
            height: root.layout.results_area_height
            clip: true

            ResultList {
                width: parent.width
                height: parent.height
                view: root.view
                layout: root.layout
                theme: root.theme
            }

            DetailPanel {
                width: parent.width
                height: parent.height
                view: root.view
                layout: root.layout
                theme: root.theme
            }

            // Region 4: the empty state, over the results and the detail panel.
            Repeater {
                objectName: "empty_state_region"
                model: root.layout.result_rows === 0 && (!search_bar.query_text_empty || root.view.session_active)
                       && root.view.results_ready && !root.layout.detail_visible ? 1 : 0
                delegate: EmptyStatePanel {
                    width: content_area.width
                    height: content_area.height
                    view: root.view
                    layout: root.layout
                    theme: root.theme
                }
            }
        }

        // Region 5: the footer.
        Repeater {
            objectName: "footer_region"
            model: root.layout.compact_collapsed ? 0 : 1
            delegate: FooterBar {
                x: 12
                y: panel.content_y + root.layout.results_area_height + 8
                width: root.layout.content_width
                height: 24
                view: root.view
                layout: root.layout
                theme: root.theme
            }
        }

        // Region 6: the divider under the header.
        Repeater {
            objectName: "divider_region"
            model: root.layout.compact_collapsed ? 0 : 1
            // Drawn on a whole pixel row: a line straddling two rows would not show.
            delegate: Item {
                objectName: "header_divider"
                x: 12
                y: 51.5
                width: root.layout.content_width
                height: 1
                Rectangle {
                    y: -0.5
                    width: parent.width
                    height: 1
                    color: root.theme.border
                }
            }
        }
    }

    // Region 7: the error toast.
    Repeater {
        objectName: "error_toast_region"
        model: root.view.error_text !== "" ? 1 : 0
        delegate: ErrorToast {
            width: root.width
            height: root.height
            view: root.view
            theme: root.theme
        }
    }

    // Region 8: the context menu, over everything.
    Repeater {
        objectName: "context_menu_region"
        model: root.view.context_menu.shown ? 1 : 0
        delegate: ContextMenu {
            width: root.width
            height: root.height
            view: root.view
            layout: root.layout
            theme: root.theme
        }
        // Once in the window, the menu takes the focus into its key scope.
        onItemAdded: (index, item) => (item as ContextMenu).run_opening_rule()
    }
}
