#include "plugin/host/api_common_p.h"

#include <cmath>

#include "plugin/host/query_interrupt_p.h"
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

// Bytes validated between two looks at the interrupt: a text may be as long as the plugin's
// memory bound.
constexpr std::size_t kValidatedSlice = 1 << 20;

// Whether the text is UTF-8, read a slice at a time. Slices end before a lead byte, so no
// sequence is split and the answer is the whole text's.
bool is_valid_utf8_sliced(lua_State* L, std::string_view text) {
  while (text.size() > kValidatedSlice) {
    std::size_t end = kValidatedSlice;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    if (!is_valid_utf8(text.substr(0, end))) return false;
    text.remove_prefix(end);
    raise_pending_interrupt(L);
  }
  return is_valid_utf8(text);
}

[[noreturn]] void raise_type_error(lua_State* L, int arg, const char* expected) {
  lua_pushfstring(L, "%s expected, got %s", expected, lua_isnone(L, arg) ? "no value" : luaL_typename(L, arg));
  raise_argument_error(L, arg, lua_tostring(L, -1));
}

}  // namespace

void raise_argument_error(lua_State* L, int arg, const char* problem) {
  lua_Debug ar{};
  const char* name = "?";
  if (lua_getstack(L, 0, &ar) != 0 && lua_getinfo(L, "n", &ar) != 0 && ar.name != nullptr) name = ar.name;
  lua_pushfstring(L, "bad argument #%d to '%s' (%s)", arg, name, problem);
  lua_error(L);
  __builtin_unreachable();
}

void raise_message(lua_State* L, const char* message) {
  lua_pushstring(L, message);
  lua_error(L);
  __builtin_unreachable();
}

std::string_view check_text_arg(lua_State* L, int arg) {
  std::size_t len = 0;
  const int type = lua_type(L, arg);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) raise_type_error(L, arg, "string");
  const char* s = lua_tolstring(L, arg, &len);
  const std::string_view text(s, len);
  if (!is_valid_utf8_sliced(L, text)) raise_argument_error(L, arg, "string is not valid UTF-8");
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
    raise_argument_error(L, arg, "non-negative whole number expected");
  }
  if (type == LUA_TSTRING) {
    std::size_t len = 0;
    const char* s = lua_tolstring(L, arg, &len);
    if (std::string_view(s, len).find('\0') == std::string_view::npos && lua_stringtonumber(L, s) != 0) {
      const auto n = whole_number(L, -1);
      lua_pop(L, 1);
      if (n) return n;
    }
    raise_argument_error(L, arg, "non-negative whole number expected");
  }
  raise_type_error(L, arg, "number");
}

void check_table_arg(lua_State* L, int arg) {
  if (lua_type(L, arg) != LUA_TTABLE) raise_type_error(L, arg, "table");
}

void check_function_arg(lua_State* L, int arg) {
  if (lua_type(L, arg) != LUA_TFUNCTION) raise_type_error(L, arg, "function");
}

void push_optional_text(lua_State* L, const std::optional<std::string_view>& text) {
  if (text) {
    lua_pushlstring(L, text->data(), text->size());
  } else {
    lua_pushnil(L);
  }
}

void require_permission(lua_State* L, PluginPermission permission) {
  require_plugin_permission(L, runtime_context(L).granted(permission), permission_name(permission));
}

}  // namespace vemra::plugin
