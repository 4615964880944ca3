pragma ComponentBehavior: Bound
import QtQuick
import Vemra.Ui

// The panel's last line: a divider, then the busy status while a search or a page load runs,
// otherwise the key hints for where the focus is and what the selected row offers.
Rectangle {
    id: footer
    objectName: "footer"
    required property LauncherViewModel view
    required property LauncherLayout layout
    required property LauncherTheme theme
    readonly property real inner_width: layout.panel_inner_width
    readonly property bool busy: view.searching || view.loading_more
    color: "#00000000"

    function key_hints() {
        if (layout.category_bar_focused)
            return theme.tr("← → Filter     ↑ ↓ Results     Home/End First/Last     Enter/Space/Esc Search");
        if (view.current_row_has_actions)
            return theme.tr(view.session_active
                          ? "↑ ↓  Navigate     Tab Filter     Enter  Open     Ctrl+M  Context     Esc  Back"
                          : "↑ ↓  Navigate     Tab Filter     Enter  Open     Ctrl+M  Context     Esc  Hide");
        return theme.tr(view.session_active ? "↑ ↓  Navigate     Tab Filter     Enter  Open     Esc  Back"
                                            : "↑ ↓  Navigate     Tab Filter     Enter  Open     Esc  Hide");
    }

    Rectangle {
        objectName: "footer_divider"
        width: footer.inner_width - 24
        height: 1
        color: footer.theme.border
    }
    Rectangle {
        id: content_row
        y: 0.5
        width: footer.inner_width - 24
        height: 23
        color: "#00000000"

        Repeater {
            model: footer.busy ? 1 : 0
            delegate: Rectangle {
                objectName: "footer_status"
                x: 8
                width: footer.inner_width - 40
                height: 22
                color: "#00000000"
                Rectangle {
                    objectName: "footer_status_dot"
                    y: 8
                    width: 6
                    height: 6
                    radius: 3
                    color: footer.view.accent_color
                }
                Text {
                    objectName: "footer_status_text"
                    x: 12
                    width: footer.inner_width - 52
                    height: 22
                    text: footer.theme.tr(footer.view.loading_more ? "Loading more..." : "Searching...")
                    textFormat: Text.PlainText
                    font.family: footer.view.font_family
                    font.pixelSize: footer.theme.rem(0.7857)
                    color: footer.theme.text_secondary
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        Repeater {
            model: footer.busy ? 0 : 1
            delegate: Text {
                objectName: "footer_key_hints"
                width: footer.inner_width - 24
                height: 23
                text: footer.key_hints()
                textFormat: Text.PlainText
                font.family: footer.view.font_family
                font.pixelSize: footer.theme.rem(0.7857)
                color: footer.theme.text_tertiary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
