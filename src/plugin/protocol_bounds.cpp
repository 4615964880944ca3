/*
 * Walks a plugin value, JSON or Lua, and stops at the first bound it breaks: depth, then number of
 * values, then bytes of string data. Both walks go depth first and share the two counting helpers,
 * differing only in their error texts. The counters belong to the caller and keep growing across
 * the whole walk, so a failed check leaves them at the point where it stopped. The Lua walk runs
 * inside a protected call and hands its outcome back through a LuaWalk rather than through the Lua
 * stack.
 */
#include "plugin/protocol_bounds_p.h"

#include <limits>
#include <optional>
#include <string>

#include <lua.hpp>

namespace vemra::plugin {

namespace {

// The counters saturate instead of wrapping.
void add_saturating(std::uint64_t& counter, std::uint64_t amount) {
  // With 3 left before the maximum, adding 10 adds only 3. A wrapped counter would fall below its
  // bound again and let the value pass.
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - counter;
  counter += amount < room ? amount : room;
}

struct BoundTexts {
  const char* nesting;
  const char* values;
  const char* strings;
};

constexpr BoundTexts kJsonTexts = {"plugin response nesting exceeds 32 levels",
                                   "plugin response contains too many JSON values",
                                   "plugin response contains too much string data"};
constexpr BoundTexts kLuaTexts = {"plugin callback nesting exceeds 32 levels",
                                  "plugin callback contains too many Lua values",
                                  "plugin callback contains too much string data"};

// Steps 1 and 2 of every value: depth, then the count.
std::optional<Error> check_depth_and_count(const BoundTexts& texts, std::size_t depth, std::uint64_t& value_count) {
  // The root is at depth 0, so depth 32 still passes and 33 is refused.
  if (depth > kMaxPluginValueDepth) return Error(texts.nesting);
  add_saturating(value_count, 1);
  // The value is counted before the comparison: number 20000 passes, number 20001 is refused.
  if (value_count > kMaxPluginValues) return Error(texts.values);
  return std::nullopt;
}

std::optional<Error> count_string(const BoundTexts& texts, std::size_t bytes, std::uint64_t& string_bytes) {
  add_saturating(string_bytes, bytes);
  if (string_bytes > kMaxPluginStringBytes) return Error(texts.strings);
  return std::nullopt;
}

// The walk of a Lua value, run inside a protected call so that an error raised while walking a
// table comes back as a value.
struct LuaWalk {
  // Depth given to the root value; a caller already inside a nested value can start above 0.
  std::size_t depth = 0;
  // Both counters are borrowed from the caller and must outlive the protected call.
  std::uint64_t* value_count = nullptr;
  std::uint64_t* string_bytes = nullptr;
  std::optional<Error> failure;
};

// Checks the value at the top of the stack (absolute index `index`).
std::optional<Error> walk_lua(lua_State* L, int index, std::size_t depth, LuaWalk& walk) {
  // This bound is also what ends the recursion for a table that contains itself. A table reached
  // by two paths is counted both times.
  if (auto e = check_depth_and_count(kLuaTexts, depth, *walk.value_count)) return e;
  const int type = lua_type(L, index);
  // The type test must come first: lua_tolstring turns a number into a string in place, and doing
  // that to a key would confuse lua_next.
  if (type == LUA_TSTRING) {
    std::size_t len = 0;
    lua_tolstring(L, index, &len);  // a string already: no conversion happens
    return count_string(kLuaTexts, len, *walk.string_bytes);
  }
  if (type != LUA_TTABLE) return std::nullopt;
  // Room for the key, the value and one slot more at this level; each nested table asks again for
  // its own.
  if (!lua_checkstack(L, 3)) return Error("plugin callback value: Lua stack overflow");
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    // Absolute positions, because the recursive calls push above them and relative indexes would
    // shift.
    const int value_index = lua_gettop(L);
    const int key_index = value_index - 1;
    if (auto e = walk_lua(L, key_index, depth + 1, walk)) {
      // Key and value both go, so that each level returns with the stack as it found it.
      lua_pop(L, 2);
      return e;
    }
    if (auto e = walk_lua(L, value_index, depth + 1, walk)) {
      lua_pop(L, 2);
      return e;
    }
    // Only the value goes; lua_next needs the key to find the next pair.
    lua_pop(L, 1);
  }
  return std::nullopt;
}

// Gets the LuaWalk at index 1 and the value at index 2, as validate_callback_value pushes them.
int protected_walk(lua_State* L) {
  auto* walk = static_cast<LuaWalk*>(lua_touserdata(L, 1));
  walk->failure = walk_lua(L, 2, walk->depth, *walk);
  return 0;
}

}  // namespace

// An object {"a": "xy"} counts 2 values and 3 string bytes; the same table in Lua counts 3 values,
// since its key is one too.
Status validate_plugin_json(const json::Value& value, std::size_t depth, std::uint64_t& value_count,
                            std::uint64_t& string_bytes) {
  if (auto e = check_depth_and_count(kJsonTexts, depth, value_count)) return std::move(*e);
  switch (value.kind()) {
    case json::Value::Kind::String:
      if (auto e = count_string(kJsonTexts, value.as_string().size(), string_bytes)) return std::move(*e);
      return {};
    case json::Value::Kind::Array:
      for (const json::Value& element : value.as_array()) {
        VEMRA_TRY(validate_plugin_json(element, depth + 1, value_count, string_bytes));
      }
      return {};
    case json::Value::Kind::Object:
      for (const auto& [name, member] : value.as_object()) {
        add_saturating(string_bytes, name.size());
        VEMRA_TRY(validate_plugin_json(member, depth + 1, value_count, string_bytes));
      }
      return {};
    default:
      return {};
  }
}

Status validate_plugin_json(const json::Value& value) {
  std::uint64_t value_count = 0;
  std::uint64_t string_bytes = 0;
  return validate_plugin_json(value, 0, value_count, string_bytes);
}

Status validate_callback_value(lua_State* L, int index, std::size_t depth, std::uint64_t& value_count,
                               std::uint64_t& string_bytes) {
  // Resolved before anything is pushed, since a negative index would then mean another slot.
  const int absolute = lua_absindex(L, index);
  if (!lua_checkstack(L, 4)) return Error("plugin callback value: Lua stack overflow");
  LuaWalk walk{depth, &value_count, &string_bytes, std::nullopt};
  lua_pushcfunction(L, protected_walk);
  lua_pushlightuserdata(L, &walk);
  lua_pushvalue(L, absolute);
  if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
    std::size_t len = 0;
    const char* message = lua_tolstring(L, -1, &len);
    // The text is copied before the pop, as Lua may free the string once it is off the stack. An
    // error object that is neither string nor number gives null here.
    std::string text = message != nullptr ? std::string(message, len) : std::string("error object is not a string");
    lua_pop(L, 1);
    return Error(std::move(text));
  }
  // The call itself succeeded, so its results are already off the stack and only the walk's own
  // verdict is left.
  if (walk.failure) return std::move(*walk.failure);
  return {};
}

Status validate_callback_value(lua_State* L, int index) {
  std::uint64_t value_count = 0;
  std::uint64_t string_bytes = 0;
  return validate_callback_value(L, index, 0, value_count, string_bytes);
}

}  // namespace vemra::plugin
