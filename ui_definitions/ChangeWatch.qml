import QtQml

// Watched values whose handler runs once their changes have settled: the window's change pass
// calls `check` once per event-loop turn, so several changes before it are seen as one, and
// values all back at what was last seen raise nothing.
QtObject {
    property list<var> values
    // Raised with the values now and the ones seen before.
    signal settled(var now, var before)

    property var seen: []
    property bool primed: false

    function copy_of_values() {
        var copy = new Array(values.length);
        for (var i = 0; i < values.length; ++i)
            copy[i] = values[i];
        return copy;
    }
    function same_as_seen() {
        if (values.length !== seen.length)
            return false;
        for (var i = 0; i < values.length; ++i) {
            if (values[i] !== seen[i])
                return false;
        }
        return true;
    }
    function check() {
        if (!primed) {
            seen = copy_of_values();
            primed = true;
            return;
        }
        if (same_as_seen())
            return;
        var before = seen;
        seen = copy_of_values();
        settled(seen, before);
    }
}
