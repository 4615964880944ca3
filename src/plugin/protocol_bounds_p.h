// The bounds on every value that crosses between a plugin and the host, as Lua values and as
// JSON values: nesting depth, number of values, bytes of string data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "utils/json/value.h"
#include "utils/result.h"

struct lua_State;

namespace vemra::plugin {

inline constexpr std::size_t kMaxPluginValueDepth = 32;  // levels below the root
inline constexpr std::uint64_t kMaxPluginValues = 20000;
inline constexpr std::uint64_t kMaxPluginStringBytes = 2097152;

// Checks a JSON value; callers pass depth 0 and counters at 0. Member names add to the string
// bytes but are not values; the total is compared whenever a string value is counted.
Status validate_plugin_json(const json::Value& value, std::size_t depth, std::uint64_t& value_count,
                            std::uint64_t& string_bytes);
// The same check from depth 0 with fresh counters.
Status validate_plugin_json(const json::Value& value);

// Checks the Lua value at `index` of the state's stack; table keys count as values and their
// strings as string data. The stack is left as it was.
Status validate_callback_value(lua_State* L, int index, std::size_t depth, std::uint64_t& value_count,
                               std::uint64_t& string_bytes);
Status validate_callback_value(lua_State* L, int index);

}  // namespace vemra::plugin
