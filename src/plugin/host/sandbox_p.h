// The sandbox of a plugin's Lua state: which standard libraries it gets and in what form, and
// where `require` looks for modules.
#pragma once

#include <string>

struct lua_State;

namespace vemra::plugin {


// Opens base, coroutine, table, string, utf8, math, an `os` of the allowed functions and a
// package library that loads Lua files from `folder` (the canonical plugin folder) only; io and
// debug are not opened. Raises a Lua error (call it in protected mode) when the engine fails.
void open_plugin_libraries(lua_State* L, const std::string& folder);

}  // namespace vemra::plugin
