pragma ComponentBehavior: Bound
import QtQuick
import Vemra.Ui

// The context menu over the whole window. It never closes itself: a chosen entry raises
// `launch_requested`, every way out raises `context_menu_entry_chosen`, and the application
// clears `context_menu_shown`.
Item {
    id: menu
    objectName: "context_menu"
    required property LauncherViewModel view
    required property LauncherLayout layout
    required property LauncherTheme theme
    readonly property RecordListBase entries: view.context_menu.entries
    readonly property bool from_keyboard: view.context_menu.from_keyboard
    readonly property bool dark: view.dark_theme
    readonly property real box_width: layout.context_menu_box_width
    readonly property real box_height: layout.context_menu_box_height
    readonly property int rows: entries ? entries.count : 0
    property int highlighted_index: -1

    function entry(i) {
        var r = entries ? entries.row(i, entries.revision) : null;
        return r ? r : { icon: "", glyph: "", id: "", section: "", shortcut: "", secondary: "", label: "" };
    }
    function is_caption(i) {
        return entry(i).section === "section";
    }
    function entry_activated(id) {
        view.launch_requested(id);
    }
    function dismissed() {
        view.context_menu_entry_chosen();
    }
    // Fresh highlight, list at the top, focus in the menu.
    function run_opening_rule() {
        var n = rows;
        if (!from_keyboard || n === 0)
            highlighted_index = -1;
        else if (!is_caption(0))
            highlighted_index = 0;
        else
            highlighted_index = n >= 2 ? 1 : -1;
        list.contentY = 0;
        key_scope.forceActiveFocus();
    }
    function keep_highlight_in_view() {
        if (highlighted_index < 0)
            return;
        var top = 4 + 32 * highlighted_index;
        var bottom = top + 32;
        var vh = box_height - 2;
        var viewport_y = -list.contentY;
        if (top + viewport_y < 0)
            viewport_y = -top;
        if (bottom + viewport_y > vh)
            viewport_y = Math.min(0, vh - bottom);
        list.contentY = -viewport_y;
    }
    // Every key, matched or not, goes on to the toolkit afterwards.
    function handle_context_menu_key(key) {
        var n = rows;
        var h = highlighted_index;
        var b;
        switch (key) {
        case Qt.Key_Escape:
            dismissed();
            break;
        case Qt.Key_Down:
            if (n < 1)
                break;
            b = h + 1;
            b = b >= n ? 0 : Math.max(b, 0);
            if (is_caption(b))
                b = b + 1 >= n ? 0 : b + 1;
            highlighted_index = b;
            break;
        case Qt.Key_Up:
            if (n < 1)
                break;
            b = h - 1;
            if (b < 0)
                b = n - 1;
            if (is_caption(b))
                b = b - 1 < 0 ? n - 1 : b - 1;
            highlighted_index = b;
            break;
        case Qt.Key_Home:
            if (n >= 1)
                highlighted_index = !is_caption(0) ? 0 : (n >= 2 ? 1 : -1);
            break;
        case Qt.Key_End:
            if (n >= 1)
                highlighted_index = !is_caption(n - 1) ? n - 1 : Math.max(n - 2, 0);
            break;
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (h >= 0 && h < n && !is_caption(h))
                entry_activated(entry(h).id);
            break;
        }
        return false;
    }
    function entry_label(rec) {
        if (rec.section === "section")
            return theme.tr("Other launch entries");
        switch (rec.id) {
        case "add-favorite": return theme.tr("Add to favorites");
        case "remove-favorite": return theme.tr("Remove from favorites");
        case "open-directory": return theme.tr("Open containing folder");
        case "run-as-admin": return theme.tr("Run as administrator");
        case "copy-title": return theme.tr("Copy title");
        case "copy-path": return theme.tr("Copy path");
        case "copy-url": return theme.tr("Copy URL");
        }
        return rec.label;
    }

    onHighlighted_indexChanged: keep_highlight_in_view()
    onEntriesChanged: run_opening_rule()
    onRowsChanged: run_opening_rule()
    Component.onCompleted: run_opening_rule()

    // A click beside the menu, or a secondary press anywhere outside it, dismisses it; the
    // wheel is swallowed so the list beneath does not scroll.
    MouseArea {
        objectName: "context_menu_dismiss_area"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: (mouse) => {
            if (mouse.button === Qt.RightButton)
                menu.dismissed();
        }
        onClicked: (mouse) => {
            if (mouse.button === Qt.LeftButton)
                menu.dismissed();
        }
        onWheel: (wheel) => { wheel.accepted = true; }
    }

    Item {
        id: box
        objectName: "context_menu_box"
        x: menu.layout.context_menu_box_x
        y: menu.layout.context_menu_box_y
        width: menu.box_width
        height: menu.box_height

        FocusScope {
            id: key_scope
            objectName: "context_menu_key_scope"
            anchors.fill: parent
            activeFocusOnTab: true
            Keys.onPressed: (event) => {
                event.accepted = menu.handle_context_menu_key(event.key);
            }

            Rectangle {
                id: panel
                objectName: "context_menu_panel"
                anchors.fill: parent
                radius: 8
                color: menu.theme.card
                border.width: 1
                border.color: menu.theme.border

                // Primary clicks on the panel's free space stay here; a secondary press dismisses.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onPressed: (mouse) => {
                        if (mouse.button === Qt.RightButton)
                            menu.dismissed();
                    }
                }

                Flickable {
                    id: list
                    objectName: "context_menu_list"
                    x: 1
                    y: 1
                    width: menu.box_width - 2
                    height: menu.box_height - 2
                    contentWidth: width
                    contentHeight: menu.rows * 32 + 8
                    flickableDirection: Flickable.VerticalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true

                    Repeater {
                        model: menu.rows
                        delegate: ContextMenuEntry {
                            rec: menu.entry(index)
                            label: menu.entry_label(rec)
                            box_width: menu.box_width
                            highlighted_index: menu.highlighted_index
                            font_family: menu.view.font_family
                            theme: menu.theme
                            onChosen: (entry_id) => menu.entry_activated(entry_id)
                            onDismissed: menu.dismissed()
                        }
                    }
                }
                // Shown only while the entries are taller than the list; it behaves as the
                // results list's.
                ListScrollBar {
                    list: list
                    name: "context_menu"
                    theme: menu.theme
                    animated: menu.view.animations_enabled
                    x: list.x + list.width - 14
                    y: list.y
                    height: list.height
                }
            }
        }
    }

    component ContextMenuEntry: Rectangle {
        id: row
        objectName: "context_menu_entry"
        required property int index
        required property var rec
        required property string label
        required property real box_width
        required property int highlighted_index
        required property string font_family
        required property LauncherTheme theme
        // A primary release over the entry, and a secondary press on it.
        signal chosen(string entry_id)
        signal dismissed()
        readonly property bool is_caption: rec.section === "section"
        readonly property bool has_glyph: rec.glyph !== ""
        readonly property bool has_secondary: rec.secondary !== ""
        readonly property bool has_shortcut: rec.shortcut !== ""
        readonly property real text_width: row.box_width - (has_shortcut ? 172 : 60)
        readonly property color face: row.theme.card
        readonly property color lit: row.theme.surface
        readonly property color secondary_color: row.theme.text_secondary
        x: 4
        y: 4 + 32 * index
        width: row.box_width - 10
        height: 32
        radius: 6
        color: is_caption ? face
               : (index === row.highlighted_index || touch.containsMouse ? lit : face)

        MouseArea {
            id: touch
            anchors.fill: parent
            // A caption takes no pointer input: a secondary press falls through to the panel.
            enabled: !row.is_caption
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onPressed: (mouse) => {
                if (mouse.button === Qt.RightButton)
                    row.dismissed();
            }
            // Chosen on the release, not the press; dragging off the row first chooses nothing.
            onReleased: (mouse) => {
                if (mouse.button === Qt.LeftButton && touch.containsMouse)
                    row.chosen(row.rec.id);
            }
        }
        Image {
            objectName: "context_menu_entry_glyph"
            x: 14
            y: 8
            width: 16
            height: 16
            visible: row.has_glyph
            source: row.has_glyph ? row.theme.glyph_picture(row.rec.glyph) : ""
            sourceSize.width: 32
            sourceSize.height: 32
            fillMode: Image.PreserveAspectFit
            Accessible.role: Accessible.Graphic
        }
        Repeater {
            model: row.has_glyph ? 0 : 1
            delegate: Image {
                objectName: "context_menu_entry_image"
                x: 14
                y: 8
                width: 16
                height: 16
                source: row.rec.icon
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
            }
        }
        Text {
            objectName: "context_menu_entry_label"
            x: 36
            y: row.has_secondary ? 2 : 0
            width: row.text_width
            height: row.has_secondary ? 16 : 32
            text: row.label
            textFormat: Text.PlainText
            font.family: row.font_family
            font.pixelSize: row.theme.rem(row.is_caption ? 0.7857 : 0.9286)
            color: row.is_caption ? row.secondary_color : row.theme.text_primary
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "context_menu_entry_secondary"
            x: 36
            y: 17
            width: row.text_width
            height: 12
            visible: row.has_secondary
            text: row.rec.secondary
            textFormat: Text.PlainText
            font.family: row.font_family
            font.pixelSize: row.theme.rem(0.7143)
            color: row.secondary_color
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "context_menu_entry_shortcut"
            x: row.box_width - 130
            width: 108
            height: 32
            visible: row.has_shortcut
            text: row.rec.shortcut
            textFormat: Text.PlainText
            font.family: row.font_family
            font.pixelSize: row.theme.rem(0.7143)
            color: row.secondary_color
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
