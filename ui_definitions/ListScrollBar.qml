pragma ComponentBehavior: Bound
import QtQuick

// A list's vertical scroll bar, drawn without the controls library: a thin thumb on a 14-wide
// track that widens, with the track and two arrows, while the pointer is over it. Pressing on
// the track takes a drag snapshot; dragging moves the list in proportion, the wheel scrolls it,
// the arrows step it by 10. It moves the list through `list.contentY`.
Item {
    id: bar
    required property Flickable list
    required property LauncherTheme theme
    // Names the bar's parts for tests: NAME_scroll_bar, NAME_scroll_thumb, NAME_scroll_up, ...
    property string name: ""
    property bool animated: true
    objectName: name + "_scroll_bar"

    readonly property real track_length: height
    readonly property real content_length: list.contentHeight
    readonly property real view_length: list.height
    readonly property real max_scroll: Math.max(0, content_length - view_length)
    readonly property real thumb_length: content_length > 0
        ? Math.max(16, (track_length - 32) * view_length / content_length) : 16
    readonly property real scrolled: Math.min(max_scroll, Math.max(0, list.contentY))
    readonly property bool hovered: bar_touch.containsMouse || bar_touch.pressed
    readonly property color ink: theme.scroll_bar_ink
    property real drag_start_y: 0
    property real drag_start_scroll: 0
    property real drag_max_scroll: 0
    function take_snapshot(pointer_y) {
        drag_start_y = pointer_y;
        drag_start_scroll = scrolled;
        drag_max_scroll = max_scroll;
    }
    function scroll_to(distance) {
        list.contentY = Math.min(max_scroll, Math.max(0, distance));
    }
    width: 14
    visible: content_length > view_length

    Rectangle {
        anchors.fill: parent
        radius: 7
        border.width: 1
        border.color: color
        color: bar.hovered ? bar.theme.scroll_bar_track : "transparent"
    }
    MouseArea {
        id: bar_touch
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onPressed: function(mouse) { bar.take_snapshot(mouse.y); }
        onPositionChanged: function(mouse) {
            if (!pressed)
                return;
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
            bar.scroll_to(bar.scrolled - delta);
        }
    }
    Rectangle {
        objectName: bar.name + "_scroll_thumb"
        width: bar.hovered ? 6 : 2
        Behavior on width {
            enabled: bar.animated
            NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
        x: bar.width - 4 - width
        y: 16 + (bar.track_length - 32 - height) * (bar.max_scroll > 0 ? bar.scrolled / bar.max_scroll : 0)
        height: bar.thumb_length
        radius: width / 2
        color: bar.ink
    }
    Repeater {
        model: 2
        delegate: Item {
            id: arrow
            required property int index
            objectName: bar.name + (index === 0 ? "_scroll_up" : "_scroll_down")
            x: 3
            y: index === 0 ? 4 : bar.track_length - 10
            width: 8
            height: 6
            opacity: bar.hovered ? 1 : 0
            Canvas {
                anchors.fill: parent
                property color ink: bar.ink
                onInkChanged: requestPaint()
                onPaint: {
                    var c = getContext("2d");
                    c.reset();
                    c.fillStyle = ink;
                    c.beginPath();
                    if (arrow.index === 0) {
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
                onClicked: bar.scroll_to(bar.scrolled + (arrow.index === 0 ? -10 : 10))
            }
        }
    }
}
