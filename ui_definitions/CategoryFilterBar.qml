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
    // A chip is 98 wide, or as wide as its whole label needs, 4 apart. The label is measured at
    // the chosen chip's weight, so choosing a chip moves no other.
    readonly property var chip_widths: {
        var chips = view.category_filters;
        var metrics = chip_metrics;
        // Read so that another font measures again.
        void metrics.font;
        var widths = [];
        for (var i = 0; i < chip_count; ++i) {
            var r = chips ? chips.row(i, chips.revision) : null;
            var label = r ? chip_text(r.text, r.count) : "";
            widths.push(Math.max(98, Math.ceil(metrics.advanceWidth(label)) + 12));
        }
        return widths;
    }
    // The left edge of each chip, and where one after the last would start.
    readonly property var chip_lefts: {
        var lefts = [0];
        for (var i = 0; i < chip_widths.length; ++i)
            lefts.push(lefts[i] + chip_widths[i] + 4);
        return lefts;
    }
    readonly property real strip_width: Math.max(chip_lefts[chip_lefts.length - 1], visible_width)
    // Horizontal offset of the strip: 0 or negative.
    property real viewport_x: 0
    readonly property bool focused: layout.category_bar_focused

    // A chip's text: its translated label, two blanks, its count.
    function chip_text(kind, count) {
        return theme.tr(theme.chip_caption_source(kind)) + "  " + count;
    }
    // Where chip i starts; past the last chip they go on 102 apart.
    function chip_left(i) {
        var n = chip_widths.length;
        if (i < 0)
            return i * 102;
        return i <= n ? chip_lefts[i] : chip_lefts[n] + (i - n) * 102;
    }
    function chip_width(i) {
        return i >= 0 && i < chip_widths.length ? chip_widths[i] : 98;
    }
    FontMetrics {
        id: chip_metrics
        font.family: bar.view.font_family
        font.pixelSize: bar.theme.rem(0.7857)
        font.weight: 600
    }

    function wheel_strip(dx, dy) {
        var delta = dx === 0 ? dy : dx;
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
        var x = chip_left(view.category_filter_index);
        var w = chip_width(view.category_filter_index);
        var u = -viewport_x;
        var vis = visible_width;
        var lower = vis - strip_width;
        if (x < u)
            viewport_x = Math.min(0, Math.max(-x, lower));
        else if (x + w > vis + u)
            viewport_x = Math.min(0, Math.max(vis - (x + w), lower));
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
            x: bar.chip_left(bar.view.category_filter_index)
            width: bar.chip_width(bar.view.category_filter_index)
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
                x: bar.chip_left(index)
                width: bar.chip_width(index)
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
                    width: chip.width - 12
                    height: 28
                    text: bar.chip_text(chip.rec.text, chip.rec.count)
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
