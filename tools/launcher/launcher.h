// The single-file launcher: unpacks the carried application, its runtime libraries and the
// built-in plugins into a per-user runtime folder named after its build, starts the
// application there and ends with its exit code. It also finishes updates of itself.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace vemra::launcher {

inline constexpr const char* kCheckPackageArg = "--check-package";

// <local data>/Vemra/runtime/<build id>; local data is %LOCALAPPDATA% on Windows, $XDG_DATA_HOME
// or ~/.local/share on Linux, else the (private) temporary folder.
Result<std::filesystem::path> runtime_folder(std::string_view build_id);

// A file of the carried size counts as installed; otherwise the bytes go to
// "<stem>.<pid>.tmp" beside it and are renamed into place.
Status install_runtime_file(const std::filesystem::path& path, std::string_view bytes);

// A remaining argument (after argument 0) equals "--check-package".
bool has_check_package_arg(const std::vector<std::string>& args);

// An exit status as the launcher's exit code: negative gives 0, above 255 gives 255.
int clamp_exit_code(long long code);

// Shows a failure to the user; the default writes "Vemra: <message>" to the error stream.
using FailureReport = std::function<void(const std::string& message)>;
void report_to_error_stream(const std::string& message);

// The whole flow; `args` includes argument 0. Failures are reported and give 1.
int launcher_main(const std::vector<std::string>& args, const FailureReport& report = report_to_error_stream);

}  // namespace vemra::launcher
