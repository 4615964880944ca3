// The description text of an application: for an apps-folder item the Windows Runtime's
// description of the application or its package (on freedesktop systems: the installed desktop
// entry's localized Comment), for a desktop entry file that Comment, for a program file the
// FileDescription of its version resource. Answers, absent ones included, are cached per file
// state for the life of the process.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vemra::platform {

// Resolves an indirect resource reference ("@{...}") to text; none on systems without them.
using IndirectStringResolver = std::function<std::optional<std::string>(std::string_view source)>;

// SHLoadIndirectString on Windows; empty elsewhere.
const IndirectStringResolver& system_indirect_string_resolver();

// Plain text comes back trimmed; "@{...}" and "ms-resource:..." references (the latter only with
// a package full name) go to the resolver (the system's when none is given), and a result that is
// empty or still a reference is nothing.
std::optional<std::string> load_indirect_string(std::string_view text, std::optional<std::string_view> package_full_name,
                                                const IndirectStringResolver& resolver = {});

std::optional<std::string> describe_app_identity(const std::filesystem::path& path);

}  // namespace vemra::platform
