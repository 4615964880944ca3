import QtQml

// A watched value whose handler runs once its changes have settled: the window's change pass
// calls `check` once per event-loop turn, so several changes before it are seen as one and a
// value back at what was last seen raises nothing.
QtObject {
    property var value
    // Raised with the value now and the one seen before.
    signal settled(var now, var before)

    property var seen
    property bool primed: false

    function check() {
        if (!primed) {
            seen = value;
            primed = true;
            return;
        }
        if (value === seen)
            return;
        var before = seen;
        seen = value;
        settled(value, before);
    }
}
