.pragma library
// Built-in pictures by glyph name; exact, case-sensitive names, anything else is the logo.
var names = ["settings", "weather", "calculator", "book", "bookmark", "window", "checklist",
             "folder-open", "shield-account", "content-copy", "star", "magnify",
             "arrow-left-dark", "arrow-left-light", "web", "application", "file"];
var base = Qt.resolvedUrl("glyphs/");

function picture(name) {
    for (var i = 0; i < names.length; ++i) {
        if (names[i] === name)
            return base + name + ".svg";
    }
    return base + "logo.svg";
}
