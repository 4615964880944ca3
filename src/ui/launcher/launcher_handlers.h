// The handlers installed on the launcher window: each window callback goes to the handler of
// its road (search edits and sessions, selection and detail, visible rows, the context menu,
// plugin actions, activation, visibility).
#pragma once

#include "ui/launcher/window_state.h"

namespace vemra::ui {

// Registers every launcher handler (search, sessions, selection, detail, activation, hide,
// compact expand, settings button) and the focus-loss callback.
void install_launcher_handlers(const SharedWindowState& state);

}  // namespace vemra::ui
