// The first decision of the application program: finish an update (update-apply mode), or
// settle portable mode (markers beside the installed program) and run the application.
#pragma once

#include <string>
#include <vector>

#include "updates/startup_host.h"
#include "utils/result.h"

namespace vemra::startup {

// `args` is the whole command line, argument 0 included. Success ends the process with 0.
Status run_app_main(const std::vector<std::string>& args, const StartupHost& host);

// "Error: <message>", then "\n\nCaused by:" and one line per cause; ends with a line end.
std::string error_report(const Error& error);

}  // namespace vemra::startup
