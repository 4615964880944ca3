#include "plugin/host/api_common.h"

#include <cmath>

#include "utils/utf8.h"

namespace vemra::plugin {
namespace {

bool absent(lua_State* L, int arg) { return lua_isnoneornil(L, arg); }

// A number taken as a whole number, or none when it is out of range.
std::optional<std::uint64_t> whole_number(lua_State* L, int index) {
  if (lua_isinteger(L, index)) {
    const lua_Integer n = lua_tointeger(L, index);
    if (n < 0) return std::nullopt;
    return static_cast<std::uint64_t>(n);
  }
  const lua_Number d = lua_tonumber(L, index);
  if (!(d > -1.0 && d < 18446744073709551616.0)) return std::nullopt;  // NaN fails too
  return static_cast<std::uint64_t>(std::trunc(d) <= 0 ? 0.0 : std::trunc(d));
}

}  // namespace

std::string_view check_text_arg(lua_State* L, int arg) {
  std::size_t len = 0;
  const char* s = luaL_checklstring(L, arg, &len);
  const std::string_view text(s, len);
  if (!is_valid_utf8(text)) luaL_argerror(L, arg, "string is not valid UTF-8");
  return text;
}

std::optional<std::string_view> optional_text_arg(lua_State* L, int arg) {
  if (absent(L, arg)) return std::nullopt;
  return check_text_arg(L, arg);
}

std::optional<std::uint64_t> optional_whole_arg(lua_State* L, int arg) {
  if (absent(L, arg)) return std::nullopt;
  const int type = lua_type(L, arg);
  if (type == LUA_TNUMBER) {
    if (auto n = whole_number(L, arg)) return n;
    luaL_argerror(L, arg, "non-negative whole number expected");
  }
  if (type == LUA_TSTRING) {
    std::size_t len = 0;
    const char* s = lua_tolstring(L, arg, &len);
    if (std::string_view(s, len).find('\0') == std::string_view::npos && lua_stringtonumber(L, s) != 0) {
      const auto n = whole_number(L, -1);
      lua_pop(L, 1);
      if (n) return n;
    }
    luaL_argerror(L, arg, "non-negative whole number expected");
  }
  luaL_typeerror(L, arg, "number");
  return std::nullopt;
}

void check_table_arg(lua_State* L, int arg) { luaL_checktype(L, arg, LUA_TTABLE); }

void require_permission(lua_State* L, PluginPermission permission) {
  require_plugin_permission(L, runtime_context(L).granted(permission), permission_name(permission));
}

}  // namespace vemra::plugin
