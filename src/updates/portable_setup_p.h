// The first-start offer of a portable installation: the user picks a folder; the program's
// own folder becomes portable in place, another folder gets a portable copy.
#pragma once

#include <filesystem>

#include "updates/startup_host.h"
#include "utils/result.h"

namespace vemra::startup {

// What the set-up ended in: run the application here, or leave because another copy started.
enum class PortableSetupEnd { RunHere, Started };

// `installed` is the installed program, `program_folder` its folder. An error is for the
// caller's start-up error path.
Result<PortableSetupEnd> run_portable_setup(const std::filesystem::path& installed,
                                            const std::filesystem::path& program_folder, const StartupHost& host);

}  // namespace vemra::startup
