// Scripting functions that search the user's files with the launcher's own file-search back
// ends, name the back end in force, and put text on the clipboard.
#pragma once

#include <cstdint>

struct lua_State;

namespace vemra::plugin {

inline constexpr std::uint64_t kDefaultFileSearchLimit = 30;
inline constexpr std::uint64_t kMaxFileSearchLimit = 256;

// 30 when not given, 1 for 0, at most 256.
std::uint64_t file_search_limit(bool given, std::uint64_t limit);

int api_file_search_backend(lua_State* L);
int api_file_search(lua_State* L);
int api_everything_search(lua_State* L);
int api_everything_icon_target(lua_State* L);
int api_clipboard_set(lua_State* L);

}  // namespace vemra::plugin
