// What a running plugin's Lua state knows about its plugin: identity, folder, permissions,
// storage folders, start-time locales and the outside services the application lends it. The
// scripting functions reach it from any Lua state through `runtime_context`. Also here: the
// conversions between JSON and Lua values, the permission check, and the per-thread query
// interrupt that long scripting functions poll.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plugin/manifest.h"
#include "utils/json/value.h"
#include "utils/result.h"

struct lua_State;

namespace vemra::plugin {

// Services outside the plugin library (the clipboard needs the toolkit's thread, for one); the
// application fills them before discovery. An absent hook means the service is unavailable.
struct PluginServices {
  // Puts the text on the system clipboard.
  std::function<Status(std::string_view text)> set_clipboard_text;
  // The user's Downloads folder, or none when it cannot be found.
  std::function<std::optional<std::filesystem::path>()> downloads_dir;
  // Set once when the program ends (`stop_plugin_handlers`): every handler still running stops at
  // its next hook, so that no thread waits for a looping plugin at shutdown.
  std::shared_ptr<std::atomic<bool>> ending = std::make_shared<std::atomic<bool>>(false);
  // What every plugin's state holds, counted together against the bound of all plugins.
  std::shared_ptr<std::atomic<std::size_t>> plugins_memory = std::make_shared<std::atomic<std::size_t>>(0);
};

struct PluginRuntimeContext {
  std::string plugin_id;
  std::filesystem::path plugin_dir;
  // Granted permissions, indexed by PluginPermission; fixed for the life of the state.
  std::array<bool, std::size(kPluginPermissionNames)> permissions{};
  // `plugin_storage_dir`: never created here; the storage functions create it when they write.
  std::filesystem::path storage_dir;
  // The former product's folder for the same plugin; read fallback of `storage_read` only.
  std::optional<std::filesystem::path> legacy_storage_dir;
  // The interface locale and the manifest's default locale, as they were at start.
  std::string locale;
  std::string fallback_locale;
  // Never null once installed.
  std::shared_ptr<const PluginServices> services;

  bool granted(PluginPermission permission) const {
    return permissions[static_cast<std::size_t>(permission)];
  }
};

// Makes `context` the state's context (kept in the state's extra space; not owned). The plugin
// runtime does this before the scripting interface is installed.
void install_runtime_context(lua_State* L, PluginRuntimeContext* context);
// The state's context; only valid for states that had one installed.
PluginRuntimeContext& runtime_context(lua_State* L);

// Raises the Lua error "plugin permission required: <name>" unless `granted`.
void require_plugin_permission(lua_State* L, bool granted, std::string_view name);

// Seals the metatable at `index` that the host made: getmetatable on its objects gives false and
// setmetatable on them fails, so a plugin cannot change it (give it a __gc, for one).
void seal_metatable(lua_State* L, int index);

// The text of the Lua error value at `index` (a string or number; other values are named), cut
// to the length the host keeps of a plugin's message.
std::string lua_error_text(lua_State* L, int index);

// JSON null inside Lua: a light userdata holding a null pointer (truthy, unlike nil).
void push_json_null(lua_State* L);
bool is_json_null(lua_State* L, int index);
// Gives the table at `index` the array marker, so that it converts back to a JSON array even
// when empty.
void mark_lua_array(lua_State* L, int index);

// Pushes the value: objects as tables keyed by member name, arrays as marked tables at 1..n,
// integers that fit int64 as Lua integers, other numbers as floats, null as the null marker.
// May raise a Lua error (out of memory), so call it where Lua errors are caught.
void json_to_lua_value(lua_State* L, const json::Value& value);
// The value at `index` as JSON: nil and the null marker become null, non-finite floats null;
// tables with a positive length or the array marker become arrays up to the first nil, other
// tables objects with string keys. Fails on invalid UTF-8 strings, other key types, cycles
// ("recursive table detected") and functions, threads and userdata ("unsupported value type
// `<type>`"). Leaves the stack as it was and raises no Lua error.
Result<json::Value> lua_value_to_json(lua_State* L, int index);

}  // namespace vemra::plugin
