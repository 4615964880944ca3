import QtQuick
import Vemra.Ui

// The header row: the back button (during a session), the header icon, the search field and
// the settings button. An edit of the search input goes to the view model; its keys go out as
// `key_pressed` for the window to route.
Item {
    id: header
    objectName: "header"
    required property LauncherViewModel view
    required property LauncherLayout layout
    required property LauncherTheme theme
    // A key pressed in the search input; the receiver sets `event.accepted`.
    signal key_pressed(var event)

    readonly property bool session_active: view.session_active
    // The input the user types in; the window moves its caret and focus.
    readonly property alias input: search_input
    readonly property bool query_text_empty: search_input.text === ""
    // The settings button is 66 wide unless its label needs more (as "Settings" does in wide
    // fonts); the search field gives up what the button takes.
    readonly property real settings_button_width: Math.max(66, Math.ceil(29 + settings_label.implicitWidth + 6))
    readonly property real search_field_width: layout.content_width - 52 - 12 - settings_button_width
    // How far the text is slid right (negative: left) to keep the caret inside the field; only
    // the caret rule below changes it. The layout holds a copy for program code and tests.
    property real search_scroll_x: 6
    Binding {
        target: header.layout
        property: "search_scroll_x"
        value: header.search_scroll_x
    }
    height: 40

    // The edit forwarder: the view model may rewrite the text before the edit is reported.
    function handle_search_text_edited() {
        var t = search_input.text;
        var r = view.rewrite_search_text(t);
        if (r !== t)
            search_input.text = r;
        view.results_ready = false;
        view.search_text_edited(search_input.text);
    }

    Item {
        id: back_button
        objectName: "back_button"
        x: header.session_active ? 0 : -22
        width: 22
        height: 40
        opacity: header.session_active ? 1 : 0
        clip: true

        MouseArea {
            id: back_touch
            anchors.fill: parent
            // Hidden outside a session, so it must not take clicks either.
            enabled: header.session_active
            hoverEnabled: true
            onClicked: header.view.session_chip_clicked()
        }
        Rectangle {
            y: 6
            width: 22
            height: 28
            radius: 8
            color: header.session_active && back_touch.containsMouse ? header.theme.surface : "transparent"
        }
        Image {
            objectName: "back_arrow"
            readonly property string glyph: header.layout.back_glyph_name
            x: 5
            y: 8
            width: 12
            height: 12
            visible: glyph !== ""
            source: header.theme.glyph_picture(glyph)
            sourceSize.width: 12
            sourceSize.height: 12
            fillMode: Image.PreserveAspectFit
            Accessible.role: Accessible.Graphic
        }
    }

    HeaderIcon {
        id: header_icon
        objectName: "header_icon"
        x: 28
        y: 8
        icons: header.view.header_icon
        theme: header.theme
        animations_enabled: header.view.animations_enabled
    }

    Item {
        id: search_field
        objectName: "search_field"
        x: 52
        width: header.search_field_width
        height: 40
        clip: true

        Text {
            id: placeholder
            objectName: "search_placeholder"
            x: header.search_scroll_x
            width: search_field.width - header.search_scroll_x
            height: 40
            visible: header.query_text_empty
            text: header.session_active ? header.view.session_title
                                        : header.theme.tr("Search apps, files, settings, and more")
            textFormat: Text.PlainText
            font.family: header.view.font_family
            font.pixelSize: header.theme.rem(1.1429)
            color: header.theme.text_tertiary
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        TextInput {
            id: search_input
            objectName: "search_input"
            x: header.search_scroll_x
            width: Math.max(search_field.width, contentWidth)
            height: 40
            focus: true
            autoScroll: false
            font.family: header.view.font_family
            font.pixelSize: header.theme.rem(1.1429)
            color: header.theme.text_primary
            selectionColor: header.view.accent_color
            selectedTextColor: header.theme.selection_text
            verticalAlignment: TextInput.AlignVCenter
            selectByMouse: true
            Accessible.role: Accessible.EditableText
            Accessible.name: text
            Accessible.description: header.theme.tr("Search apps, files, settings, and more")

            Keys.onPressed: (event) => header.key_pressed(event)
            onTextEdited: header.handle_search_text_edited()
            onTextChanged: header.view.search_text = text
            // The caret stays 6 to 7 pixels inside the field: the text slides as it moves.
            onCursorRectangleChanged: {
                var cx = cursorRectangle.x;
                var f = search_field.width;
                if (header.search_scroll_x + cx < 6)
                    header.search_scroll_x = 6 - cx;
                else if (header.search_scroll_x + cx > f - 6 - 1)
                    header.search_scroll_x = f - 6 - cx - 1;
            }
        }
    }

    Rectangle {
        id: settings_button
        objectName: "settings_button"
        x: header.width - 4 - header.settings_button_width
        y: 4
        width: header.settings_button_width
        height: 32
        radius: 8
        color: settings_touch.containsMouse ? header.theme.surface : "transparent"

        MouseArea {
            id: settings_touch
            anchors.fill: parent
            hoverEnabled: true
            onClicked: header.view.settings_requested()
        }
        Image {
            objectName: "settings_icon"
            x: 8
            y: 8
            width: 16
            height: 16
            source: header.theme.glyph_picture("settings")
            sourceSize.width: 16
            sourceSize.height: 16
            fillMode: Image.PreserveAspectFit
            Accessible.role: Accessible.Graphic
        }
        Text {
            id: settings_label
            objectName: "settings_label"
            x: 29
            width: header.settings_button_width - 32
            height: 32
            text: header.theme.tr("Settings")
            textFormat: Text.PlainText
            font.family: header.view.font_family
            font.pixelSize: header.theme.rem(0.7857)
            color: header.theme.text_secondary
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
