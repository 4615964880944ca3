import QtQuick

// One block of the detail panel, stacked by the estimated heights of the blocks above it.
Item {
    id: block_row
    objectName: "detail_block_row"
    property var win: null
    property int block_index: 0
    readonly property var block: win && win.detail_blocks_model
        ? win.detail_blocks_model.row(block_index, win.detail_blocks_model.revision)
        : ({ estimated_height: 0, color_word: "", image: "", kind: "", secondary_text: "", alt_text: "", main_text: "" })
    readonly property real block_y: {
        if (!win || !win.detail_blocks_model)
            return 0;
        var m = win.detail_blocks_model;
        var y = 8;
        for (var i = 0; i < block_index; ++i)
            y += m.row(i, m.revision).estimated_height + 6;
        return y;
    }
    y: block_y
    width: win ? win.detail_panel_width - 40 : 0
    height: block.estimated_height

    Rectangle {
        anchors.fill: parent
        visible: block_row.block.kind === "separator"
        color: "transparent"
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 1
            color: block_row.win ? block_row.win.c_border : "transparent"
        }
    }
    Image {
        anchors.fill: parent
        visible: block_row.block.kind === "image" || block_row.block.kind === "icon"
        source: visible ? block_row.block.image : ""
        fillMode: Image.PreserveAspectFit
    }
    Text {
        anchors.fill: parent
        visible: block_row.block.kind !== "separator" && block_row.block.kind !== "image"
        text: block_row.block.kind === "metric" ? block_row.block.secondary_text + "\n" + block_row.block.main_text
                                                : block_row.block.main_text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        font.family: block_row.win ? block_row.win.font_family : ""
        font.pixelSize: block_row.win ? block_row.win.rem(0.9286) : 13
        color: !block_row.win ? "transparent"
               : (block_row.block.kind === "error" ? "#D96C6C"
                  : (block_row.block.color_word === "accent" || block_row.block.kind === "link" ? block_row.win.accent_color
                     : (block_row.block.color_word === "secondary" ? block_row.win.c_text_secondary : block_row.win.c_text_primary)))
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        anchors.fill: parent
        enabled: block_row.block.kind === "link"
        cursorShape: Qt.PointingHandCursor
        onClicked: block_row.win.bridge.detail_link_clicked(block_row.block.main_text)
    }
}
