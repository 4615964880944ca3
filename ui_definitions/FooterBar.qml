import QtQuick

// Status on the left, key hints on the right.
Item {
    id: footer
    objectName: "footer"
    property var win: null
    Rectangle {
        y: -4
        width: parent.width
        height: 1
        color: footer.win ? footer.win.c_border : "transparent"
    }
    Text {
        objectName: "footer_status"
        height: parent.height
        visible: text !== ""
        text: !footer.win ? "" : (footer.win.searching ? footer.win.tr("Searching...")
                                  : (footer.win.loading_more ? footer.win.tr("Loading more...") : ""))
        textFormat: Text.PlainText
        font.family: footer.win ? footer.win.font_family : ""
        font.pixelSize: footer.win ? footer.win.rem(0.7857) : 11
        color: footer.win ? footer.win.c_text_secondary : "transparent"
        verticalAlignment: Text.AlignVCenter
    }
    Text {
        objectName: "footer_key_hints"
        anchors.right: parent.right
        height: parent.height
        text: {
            if (!footer.win)
                return "";
            var w = footer.win;
            if (w.category_bar_focused)
                return w.tr("← → Filter     ↑ ↓ Results     Home/End First/Last     Enter/Space/Esc Search");
            var back = w.session_active || w.detail_visible;
            if (w.current_row_has_actions)
                return w.tr(back ? "↑ ↓  Navigate     Tab Filter     Enter  Open     Ctrl+M  Context     Esc  Back"
                                 : "↑ ↓  Navigate     Tab Filter     Enter  Open     Ctrl+M  Context     Esc  Hide");
            return w.tr(back ? "↑ ↓  Navigate     Tab Filter     Enter  Open     Esc  Back"
                             : "↑ ↓  Navigate     Tab Filter     Enter  Open     Esc  Hide");
        }
        textFormat: Text.PlainText
        font.family: footer.win ? footer.win.font_family : ""
        font.pixelSize: footer.win ? footer.win.rem(0.7143) : 10
        color: footer.win ? footer.win.c_text_tertiary : "transparent"
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
