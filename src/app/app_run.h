// The application run: one instance per user, the configuration, both windows, every
// long-lived thread, the handlers, the event loop, and the shutdown in order.
#pragma once

#include "utils/result.h"

namespace vemra::app {

// Runs until the event loop is quit (the tray's Exit, a stop request: SIGTERM or SIGINT, on
// Windows the console's close or the session's end). Success also when
// another instance already runs: this one then leaves at once.
Status run_app(int& argc, char** argv);

}  // namespace vemra::app
