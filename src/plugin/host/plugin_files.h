// A plugin's own files, read without blocking and only from inside its folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace vemra::plugin {

// The most bytes of a plugin's entry file (and of each module it requires).
inline constexpr std::size_t kEntryPointByteLimit = 2097152;

// A plugin's own file (`what` names it in errors: "plugin entry point"): the path must lead,
// after links, to a regular file inside `plugin_dir` of at most `limit` bytes. Never blocks on a
// FIFO or a device.
Result<std::string> read_plugin_file(const std::filesystem::path& path, const std::filesystem::path& plugin_dir,
                                     std::string_view what, std::size_t limit);

}  // namespace vemra::plugin
