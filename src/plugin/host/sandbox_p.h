// The sandbox of a plugin's Lua state: which standard libraries it gets and in what form, where
// `require` looks for modules, and the allocator that bounds the state's memory.
#pragma once

#include <cstddef>
#include <string>

struct lua_State;

namespace vemra::plugin {

// The allocator of plugin states; `ud` is the state's PluginMemory. Growth past the state's
// bound fails, which Lua reports as "not enough memory" to the allocating call. Shrinking never
// fails, as Lua requires.
void* bounded_alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize);

// Opens base, coroutine, table, string, utf8, math, an `os` of the allowed functions and a
// package library that loads Lua files from `folder` (the canonical plugin folder) only; io and
// debug are not opened. Raises a Lua error (call it in protected mode) when the engine fails.
void open_plugin_libraries(lua_State* L, const std::string& folder);

}  // namespace vemra::plugin
