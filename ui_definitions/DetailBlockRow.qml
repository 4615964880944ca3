pragma ComponentBehavior: Bound
import QtQuick
import Vemra.Ui

// One block of the detail panel, a delegate of its blocks' Repeater. The row takes the height
// the application estimated for the block and holds the one child that its `kind` names (an
// icon's holds a picture and a glyph).
Item {
    id: block_row
    objectName: "detail_block_row"
    required property int index
    required property LauncherViewModel view
    required property LauncherLayout layout
    required property LauncherTheme theme
    readonly property int block_index: index
    readonly property RecordListBase blocks: view.detail.blocks_model
    readonly property var empty_block: ({ estimated_height: 0, color_word: "", image: "", kind: "",
                                          secondary_text: "", alt_text: "", main_text: "" })
    readonly property var block: {
        if (!blocks)
            return empty_block;
        var r = blocks.row(block_index, blocks.revision);
        return r ? r : empty_block;
    }
    readonly property string kind: block.kind
    readonly property real block_width: layout.detail_panel_width - 40 - 8 - 8
    readonly property real block_height: block.estimated_height
    // Rows stack from 8 down, 6 apart, each at its own estimated height.
    readonly property real block_y: {
        if (!blocks)
            return 8;
        var y = 8;
        for (var i = 0; i < block_index; ++i) {
            var r = blocks.row(i, blocks.revision);
            y += (r ? r.estimated_height : 0) + 6;
        }
        return y;
    }
    x: 8
    y: block_y
    width: block_width
    height: block_height

    // What the kinds read of their row: the block, its size, the palette and the text helpers.
    readonly property BlockLook look: BlockLook {
        view: block_row.view
        theme: block_row.theme
        block: block_row.block
        kind: block_row.kind
        block_width: block_row.block_width
        block_height: block_row.block_height
    }
    component BlockLook: QtObject {
        required property LauncherViewModel view
        required property LauncherTheme theme
        required property var block
        required property string kind
        required property real block_width
        required property real block_height
        // A picture has arrived (an unloaded or failed one has no address).
        readonly property bool has_image: block.image !== ""
        readonly property bool dark: view.dark_theme
        readonly property color text_primary: theme.text_primary
        readonly property color text_secondary: theme.text_secondary
        readonly property color text_tertiary: theme.text_tertiary
        readonly property color card_color: theme.surface
        readonly property color accent: view.accent_color
        readonly property string font_family: view.font_family
        function rem(factor) {
            return theme.rem(factor);
        }
        // Text and markdown blocks: "primary", "accent", anything else secondary.
        function text_color(word) {
            return word === "primary" ? text_primary : (word === "accent" ? accent : text_secondary);
        }
        // Metric values and icon glyphs: only "accent" differs from the primary colour.
        function value_color(word) {
            return word === "accent" ? accent : text_primary;
        }
        function weather_symbol(value) {
            switch (value) {
            case "clear": return "\u2600";
            case "snow": return "\u2744";
            case "storm": return "\u26A1";
            case "rain": return "\u2602";
            }
            return "\u2601";
        }
        function weather_color(value) {
            switch (value) {
            case "clear": return "#FFC144";
            case "storm": return "#FFD34E";
            case "rain": return "#4DA3E6";
            }
            return "#B8C5D4";
        }
    }

    // ---- kinds

    // The whole text in one wrapped element, cut at the block's bottom.
    component PlainLine: Text {
        required property BlockLook row
        width: row ? row.block_width : 0
        height: row ? row.block_height : 0
        text: row ? row.block.main_text : ""
        textFormat: Text.PlainText
        font.family: row ? row.font_family : ""
        font.pixelSize: row ? row.rem(0.9286) : 12
        color: row ? row.text_color(row.block.color_word) : "transparent"
        wrapMode: Text.WordWrap
        clip: true
        verticalAlignment: Text.AlignTop
        Accessible.role: Accessible.StaticText
        Accessible.name: row ? row.block.main_text : ""
    }

    // The same text in a read-only input: it can be selected and copied, not edited.
    component SelectableLine: TextEdit {
        id: selectable
        required property BlockLook row
        width: row ? row.block_width : 0
        height: row ? row.block_height : 0
        text: row ? row.block.main_text : ""
        textFormat: TextEdit.PlainText
        font.family: row ? row.font_family : ""
        font.pixelSize: row ? row.rem(0.9286) : 12
        color: row ? row.text_color(row.block.color_word) : "transparent"
        selectedTextColor: row ? row.theme.selection_text : "transparent"
        selectionColor: row ? row.accent : "transparent"
        wrapMode: TextEdit.WordWrap
        verticalAlignment: TextEdit.AlignTop
        readOnly: true
        selectByMouse: true
        selectByKeyboard: true
        clip: true
        Accessible.role: Accessible.EditableText
        Accessible.name: text
        Accessible.readOnly: true
        // A selection asked for in byte offsets of the UTF-8 text; an offset inside a character
        // moves on to the next character, one past the end stops at the end.
        function select_bytes(start, end) {
            var a = start < 1 ? 0 : row.view.utf16_index_of_byte_offset(text, start);
            var b = end < 1 ? 0 : row.view.utf16_index_of_byte_offset(text, end);
            select(a, b);
        }
    }

    // Text and markdown blocks: the markdown source is shown as it is, like text.
    component TextBlock: Item {
        id: text_block
        required property BlockLook row
        property string selectable_kind: ""
        property string plain_kind: ""
        property string line_name: ""
        width: row.block_width
        height: row.block_height
        readonly property bool selectable: row.kind === selectable_kind
        Repeater {
            model: text_block.selectable ? 1 : 0
            delegate: SelectableLine {
                objectName: "detail_selectable_" + text_block.line_name
                row: text_block.row
            }
        }
        Repeater {
            model: text_block.selectable ? 0 : 1
            delegate: PlainLine {
                objectName: "detail_" + text_block.line_name
                row: text_block.row
            }
        }
    }

    component MetricBlock: Rectangle {
        id: metric
        required property BlockLook row
        objectName: "detail_metric_card"
        width: row.block_width
        height: row.block_height
        radius: 8
        color: row.card_color
        Text {
            objectName: "detail_metric_label"
            x: 10
            y: 8
            width: metric.row.block_width - 20
            height: 14
            text: metric.row.block.secondary_text
            textFormat: Text.PlainText
            font.family: metric.row.font_family
            font.pixelSize: metric.row.rem(0.7143)
            color: metric.row.text_tertiary
            clip: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "detail_metric_value"
            x: 10
            y: 26
            width: metric.row.block_width - 20
            height: 18
            text: metric.row.block.main_text
            textFormat: Text.PlainText
            font.family: metric.row.font_family
            font.pixelSize: metric.row.rem(0.9286)
            font.weight: 600
            color: metric.row.value_color(metric.row.block.color_word)
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    component TableBlock: Rectangle {
        id: table
        required property BlockLook row
        objectName: "detail_table_card"
        width: row.block_width
        height: row.block_height
        radius: 8
        color: row.card_color
        Text {
            objectName: "detail_table_header"
            x: 10
            y: 6
            width: table.row.block_width - 20
            height: 16
            text: table.row.block.secondary_text
            textFormat: Text.PlainText
            font.family: table.row.font_family
            font.pixelSize: table.row.rem(0.7143)
            color: table.row.text_secondary
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "detail_table_body"
            x: 10
            y: 24
            width: table.row.block_width - 20
            height: table.row.block_height - 30
            text: table.row.block.main_text
            textFormat: Text.PlainText
            font.family: table.row.font_family
            font.pixelSize: table.row.rem(0.7857)
            color: table.row.text_primary
            clip: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    component CodeBlock: Rectangle {
        id: code
        required property BlockLook row
        readonly property bool has_language: row.block.secondary_text !== ""
        objectName: "detail_code_card"
        width: row.block_width
        height: row.block_height
        radius: 8
        // Darker than the other cards in the dark palette.
        color: row.dark ? row.theme.background : row.card_color
        Text {
            objectName: "detail_code_language"
            x: 10
            y: 6
            width: code.row.block_width - 20
            height: 14
            visible: code.has_language
            text: code.row.block.secondary_text
            textFormat: Text.PlainText
            font.family: code.row.font_family
            font.pixelSize: code.row.rem(0.7143)
            color: code.row.text_tertiary
            clip: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "detail_code_text"
            x: 10
            y: code.has_language ? 24 : 8
            width: code.row.block_width - 20
            height: code.row.block_height - (code.has_language ? 30 : 16)
            text: code.row.block.main_text
            textFormat: Text.PlainText
            font.family: code.row.font_family
            font.pixelSize: code.row.rem(0.7857)
            color: code.row.text_primary
            clip: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    component LinkBlock: Rectangle {
        id: link
        required property BlockLook row
        objectName: "detail_link_area"
        width: row.block_width
        height: row.block_height
        color: "#00000000"
        Text {
            objectName: "detail_link_text"
            anchors.fill: parent
            text: link.row.block.secondary_text + "  " + link.row.block.main_text
            textFormat: Text.PlainText
            font.family: link.row.font_family
            font.pixelSize: link.row.rem(0.8571)
            color: link.row.accent
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        MouseArea {
            objectName: "detail_link_touch"
            anchors.fill: parent
            // Opening the address is the handler's business; the label is not passed.
            onClicked: {
                link.row.view.detail_link_clicked(link.row.block.main_text);
            }
        }
    }

    component IconImageBlock: Image {
        required property BlockLook row
        objectName: "detail_icon_picture"
        width: row.block_width
        height: row.block_height
        visible: row.has_image
        source: row.block.image
        fillMode: Image.PreserveAspectFit
        Accessible.role: Accessible.Graphic
    }

    component IconGlyphBlock: Text {
        required property BlockLook row
        objectName: "detail_icon_glyph"
        width: row.block_width
        height: row.block_height
        visible: !row.has_image
        text: row.block.main_text
        textFormat: Text.PlainText
        font.family: row.font_family
        font.pixelSize: row.rem(2.2857)
        color: row.value_color(row.block.color_word)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: row.block.main_text
    }

    component ImageBlock: Rectangle {
        id: image_card
        required property BlockLook row
        objectName: "detail_image_card"
        width: row.block_width
        height: row.block_height
        radius: 8
        color: row.card_color
        Image {
            objectName: "detail_image_picture"
            x: 8
            y: 8
            width: image_card.row.block_width - 16
            height: image_card.row.block_height - 16
            visible: image_card.row.has_image
            source: image_card.row.block.image
            fillMode: Image.PreserveAspectFit
            Accessible.role: Accessible.Graphic
        }
        Text {
            objectName: "detail_image_caption"
            anchors.fill: parent
            visible: !image_card.row.has_image
            text: image_card.row.block.alt_text !== "" ? image_card.row.block.alt_text
                  : image_card.row.theme.tr("Preview unavailable")
            textFormat: Text.PlainText
            font.family: image_card.row.font_family
            font.pixelSize: image_card.row.rem(1)
            color: image_card.row.text_secondary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    // Loading and error lines: a fixed symbol, two blanks, the message; one line.
    component StatusLine: Text {
        required property BlockLook row
        property string symbol: ""
        width: row.block_width
        height: row.block_height
        text: symbol + "  " + row.block.main_text
        textFormat: Text.PlainText
        font.family: row.font_family
        font.pixelSize: row.rem(0.8571)
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    component WeatherBlock: Text {
        required property BlockLook row
        objectName: "detail_weather_symbol"
        width: row.block_width
        height: row.block_height
        text: row.weather_symbol(row.block.main_text)
        textFormat: Text.PlainText
        font.family: row.font_family
        font.pixelSize: row.rem(2.7143)
        color: row.weather_color(row.block.main_text)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // An icon block: the picture once it has arrived, else the glyph.
    component IconBlock: Item {
        id: icon_block
        required property BlockLook row
        width: row.block_width
        height: row.block_height
        IconImageBlock { row: icon_block.row }
        IconGlyphBlock { row: icon_block.row }
    }

    // The child the kind names; kinds compare exactly, and an unknown kind shows nothing.
    readonly property string shown: {
        switch (kind) {
        case "text-copyable":
            return "text";
        case "markdown-copyable":
            return "markdown";
        default:
            return kind;
        }
    }
    Repeater {
        model: block_row.shown === "text" ? 1 : 0
        delegate: TextBlock {
            row: block_row.look
            selectable_kind: "text-copyable"
            plain_kind: "text"
            line_name: "text_line"
        }
    }
    Repeater {
        model: block_row.shown === "markdown" ? 1 : 0
        delegate: TextBlock {
            row: block_row.look
            selectable_kind: "markdown-copyable"
            plain_kind: "markdown"
            line_name: "markdown_line"
        }
    }
    Repeater {
        model: block_row.shown === "metric" ? 1 : 0
        delegate: MetricBlock { row: block_row.look }
    }
    Repeater {
        model: block_row.shown === "icon" ? 1 : 0
        delegate: IconBlock { row: block_row.look }
    }
    Repeater {
        model: block_row.shown === "image" ? 1 : 0
        delegate: ImageBlock { row: block_row.look }
    }
    Repeater {
        model: block_row.shown === "code" ? 1 : 0
        delegate: CodeBlock { row: block_row.look }
    }
    Repeater {
        model: block_row.shown === "table" ? 1 : 0
        delegate: TableBlock { row: block_row.look }
    }
    Repeater {
        model: block_row.shown === "link" ? 1 : 0
        delegate: LinkBlock { row: block_row.look }
    }
    Repeater {
        model: block_row.shown === "loading" ? 1 : 0
        delegate: StatusLine {
            objectName: "detail_loading"
            row: block_row.look
            symbol: "\u23F3"
            color: block_row.look.text_secondary
        }
    }
    Repeater {
        model: block_row.shown === "error" ? 1 : 0
        delegate: StatusLine {
            objectName: "detail_error"
            row: block_row.look
            symbol: "\u26A0"
            color: block_row.theme.error_text
        }
    }
    Repeater {
        model: block_row.shown === "separator" ? 1 : 0
        // Separates by its row's space alone: nothing is drawn.
        delegate: Rectangle {
            objectName: "detail_separator"
            width: block_row.block_width
            height: 1
            color: "#00000000"
        }
    }
    Repeater {
        model: block_row.shown === "weather" ? 1 : 0
        delegate: WeatherBlock { row: block_row.look }
    }
}
