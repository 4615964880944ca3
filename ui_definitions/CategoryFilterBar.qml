pragma ComponentBehavior: Bound
import QtQuick
import Vemra.Ui

// The chip strip under the header. Tab from the search input lands here; a click on a chip
// chooses it and hands the focus back to the input. Its keys and the loss of its focus go out
// as signals for the window to route.
FocusScope {
    id: bar
    objectName: "category_bar"
    required property LauncherViewModel view
    required property LauncherLayout layout
    required property LauncherTheme theme
    // A key pressed in the bar; the receiver sets `event.accepted`.
    signal key_pressed(var event)
    signal focus_lost()
    // A chip was clicked: the search input takes the focus back.
    signal chip_clicked()

    activeFocusOnTab: true
    readonly property int chip_count: layout.chip_rows
    readonly property real visible_width: layout.panel_inner_width - 24
    readonly property real strip_width: Math.max(chip_count * 102, visible_width)
    // Horizontal offset of the strip: 0 or negative.
    property real viewport_x: 0
    readonly property bool focused: layout.category_bar_focused

    function wheel_strip(dx, dy) {
        var delta = Math.abs(dx) < 0.000001 ? dy : dx;
        var lower = visible_width - strip_width;
        var next = Math.min(0, Math.max(viewport_x - delta, lower));
        if (Math.abs(next - viewport_x) < 0.000001)
            return false;
        viewport_x = next;
        return true;
    }
    // Shifts the strip so that the chosen chip is wholly in view.
    function scroll_chip_into_view() {
        if (chip_count <= 0 || view.compact_search)
            return;
        var x = view.category_filter_index * 102;
        var u = -viewport_x;
        var vis = visible_width;
        var lower = vis - strip_width;
        if (x < u)
            viewport_x = Math.min(0, Math.max(-x, lower));
        else if (x + 98 > vis + u)
            viewport_x = Math.min(0, Math.max(vis - (x + 98), lower));
    }

    onActiveFocusChanged: {
        if (activeFocus)
            layout.category_bar_focused = true;
        else
            focus_lost();
    }
    Keys.onPressed: (event) => bar.key_pressed(event)

    Flickable {
        id: strip
        objectName: "category_strip"
        anchors.fill: parent
        contentWidth: bar.strip_width
        contentHeight: 28
        contentX: -bar.viewport_x
        // Moved by the wheel over the chips and by the keyboard only.
        interactive: false
        clip: true

        Rectangle {
            objectName: "category_pill"
            x: bar.view.category_filter_index * 102
            width: 98
            height: 28
            radius: 8
            color: bar.theme.surface
        }

        Repeater {
            model: bar.chip_count
            delegate: Rectangle {
                id: chip
                objectName: "category_chip"
                required property int index
                readonly property var rec: {
                    var chips = bar.view.category_filters;
                    var r = chips ? chips.row(index, chips.revision) : null;
                    return r ? r : { text: "", count: 0 };
                }
                readonly property bool selected: rec.text === bar.view.category_filter
                readonly property string label: bar.theme.tr(bar.theme.chip_caption_source(rec.text))
                x: index * 102
                width: 98
                height: 28
                radius: 8
                color: "transparent"

                Rectangle {
                    objectName: "category_chip_face"
                    anchors.fill: parent
                    radius: 8
                    color: chip.selected || !chip_touch.containsMouse ? "transparent"
                           : bar.theme.surface
                    border.width: chip.selected ? (bar.focused ? 2 : 0) : 1
                    border.color: chip.selected ? (bar.focused ? bar.theme.focus_ring : "transparent")
                                  : bar.theme.border
                }
                MouseArea {
                    id: chip_touch
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        bar.view.category_filter_chosen(chip.rec.text);
                        bar.chip_clicked();
                    }
                    // A wheel step of 120 moves the strip by 60 pixels; a vertical wheel
                    // scrolls it sideways. At either end the event is left to others.
                    onWheel: (wheel) => {
                        var dx = wheel.pixelDelta.x !== 0 ? -wheel.pixelDelta.x : -wheel.angleDelta.x / 2;
                        var dy = wheel.pixelDelta.y !== 0 ? -wheel.pixelDelta.y : -wheel.angleDelta.y / 2;
                        wheel.accepted = bar.wheel_strip(dx, dy);
                    }
                }
                Text {
                    objectName: "category_chip_label"
                    x: 6
                    width: 86
                    height: 28
                    text: chip.label + "  " + chip.rec.count
                    textFormat: Text.PlainText
                    font.family: bar.view.font_family
                    font.pixelSize: bar.theme.rem(0.7857)
                    font.weight: chip.selected ? 600 : 400
                    color: chip.selected ? bar.theme.text_primary : bar.theme.text_secondary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
