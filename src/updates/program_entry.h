// The first decision of the application program: finish an update (update-apply mode), or
// settle portable mode (markers beside the installed program) and run the application.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "updates/startup_host.h"
#include "utils/result.h"

namespace vemra::startup {

inline constexpr const char* kPortableMarker = ".vemra-portable";
inline constexpr const char* kPortableTargetMarker = ".vemra-portable-target";
inline constexpr const char* kPortableSkippedMarker = ".vemra-portable-skipped";
inline constexpr const char* kPortableSetupArg = "--portable-setup";
inline constexpr const char* kPortableSetupCompleteArg = "--portable-setup-complete";
// The name of the program file inside a portable folder.
inline constexpr const char* kPortableProgramName = "vemra";

// `args` is the whole command line, argument 0 included. Success ends the process with 0.
Status run_app_main(const std::vector<std::string>& args, const StartupHost& host);

// "Error: <message>", then "\n\nCaused by:" and one line per cause; ends with a line end.
std::string error_report(const Error& error);

// Writes `content` to `path`, created or truncated.
Status write_marker(const std::filesystem::path& path, std::string_view content);

}  // namespace vemra::startup
