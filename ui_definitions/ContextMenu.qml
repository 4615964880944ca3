import QtQuick

// The context menu with its dismiss area; it holds the keyboard focus while it is shown.
FocusScope {
    id: menu
    objectName: "context_menu"
    property var win: null
    property int highlighted_index: -1
    readonly property int rows: win && win.context_menu_entries ? win.context_menu_entries.count : 0
    function entry(i) {
        return win.context_menu_entries.row(i, win.context_menu_entries.revision);
    }
    function is_caption(i) {
        return entry(i).section === "section";
    }
    function step(from, delta) {
        if (rows <= 0)
            return -1;
        var i = from;
        for (var n = 0; n < rows; ++n) {
            i = ((i + delta) % rows + rows) % rows;
            if (!is_caption(i))
                return i;
        }
        return -1;
    }
    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Escape: menu.win.bridge.context_menu_entry_chosen(); break;
        case Qt.Key_Down: menu.highlighted_index = menu.step(menu.highlighted_index, 1); break;
        case Qt.Key_Up: menu.highlighted_index = menu.step(menu.highlighted_index < 0 ? 0 : menu.highlighted_index, -1); break;
        case Qt.Key_Home: menu.highlighted_index = menu.step(-1, 1); break;
        case Qt.Key_End: menu.highlighted_index = menu.step(0, -1); break;
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (menu.highlighted_index >= 0 && !menu.is_caption(menu.highlighted_index))
                menu.win.bridge.launch_requested(menu.entry(menu.highlighted_index).id);
            break;
        }
        event.accepted = false;
    }
    Component.onCompleted: highlighted_index = step(-1, 1)

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: menu.win.bridge.context_menu_entry_chosen()
        onWheel: (wheel) => { wheel.accepted = true; }
    }
    Rectangle {
        objectName: "context_menu_panel"
        x: menu.win ? menu.win.context_menu_box_x : 0
        y: menu.win ? menu.win.context_menu_box_y : 0
        width: menu.win ? menu.win.context_menu_box_width : 0
        height: menu.win ? menu.win.context_menu_box_height : 0
        radius: 8
        color: menu.win ? menu.win.c_card : "transparent"
        border.width: 1
        border.color: menu.win ? menu.win.c_border : "transparent"
        clip: true
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onPressed: menu.win.bridge.context_menu_entry_chosen()
        }
        Column {
            x: 5
            y: 5
            Repeater {
                model: menu.rows
                delegate: Rectangle {
                    readonly property var rec: menu.entry(index)
                    readonly property bool caption: rec.section === "section"
                    width: (menu.win ? menu.win.context_menu_box_width : 0) - 10
                    height: 32
                    radius: 6
                    color: !caption && (index === menu.highlighted_index || entry_touch.containsMouse) ? menu.win.c_surface : "transparent"
                    Image {
                        x: 8
                        y: 8
                        width: 16
                        height: 16
                        visible: !parent.caption
                        source: parent.caption ? "" : (parent.rec.glyph !== "" ? menu.win.glyph_picture(parent.rec.glyph) : parent.rec.icon)
                        sourceSize: Qt.size(32, 32)
                        fillMode: Image.PreserveAspectFit
                    }
                    Text {
                        x: parent.caption ? 8 : 32
                        width: parent.width - x - 8
                        height: 32
                        text: parent.caption ? menu.win.tr("Other launch entries") : parent.rec.label
                        textFormat: Text.PlainText
                        font.family: menu.win.font_family
                        font.pixelSize: menu.win.rem(parent.caption ? 0.7857 : 0.9286)
                        color: parent.caption ? menu.win.c_text_secondary : menu.win.c_text_primary
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    MouseArea {
                        id: entry_touch
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onPressed: (mouse) => {
                            if (mouse.button === Qt.RightButton)
                                menu.win.bridge.context_menu_entry_chosen();
                        }
                        onReleased: (mouse) => {
                            if (mouse.button === Qt.LeftButton && !parent.caption)
                                menu.win.bridge.launch_requested(parent.rec.id);
                        }
                    }
                }
            }
        }
    }
}
