// The scripting interface table every plugin state gets: 24 functions under the global `vemra`,
// the same table also under the former product's name `zarvo`.
#pragma once

struct lua_State;

namespace vemra::plugin {

// Fills a new table with the 24 functions in their fixed order and stores it under `zarvo`, then
// `vemra`. The functions read the plugin's permissions, storage folders and outside services from
// `runtime_context(L)`, which must be installed before any of them is called. Raises a Lua error
// (call it in protected mode) when the engine fails while building the table.
void install_scripting_interface(lua_State* L);

}  // namespace vemra::plugin
