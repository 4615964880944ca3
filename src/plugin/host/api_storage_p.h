// Scripting functions for a plugin's own key-value store (one compact JSON file per key in its
// storage folder) and read-only views of the machine: environment variables, text files and
// folder listings.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "utils/result.h"

struct lua_State;

namespace vemra::plugin {

inline constexpr std::size_t kMaxStorageKeyChars = 128;
inline constexpr std::size_t kMaxStorageValueBytes = 8388608;
inline constexpr std::size_t kMaxPluginTextFileBytes = 4194304;
inline constexpr std::size_t kMaxFolderListEntries = 4096;

// "<key>.json" in the storage folder. A key is 1 to 128 of A-Z a-z 0-9 "._-", not "." or "..",
// so it never names a file outside the folder ("invalid plugin storage key"); without a folder
// (none or empty) the answer is "plugin storage is unavailable".
Result<std::filesystem::path> plugin_storage_file(const std::optional<std::filesystem::path>& storage_dir,
                                                  std::string_view key);

int api_storage_read(lua_State* L);
int api_storage_write(lua_State* L);
int api_env(lua_State* L);
int api_fs_read_text(lua_State* L);
int api_fs_list(lua_State* L);

}  // namespace vemra::plugin
