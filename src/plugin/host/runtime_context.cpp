#include "plugin/host/runtime_context.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_set>

#include <lua.hpp>

#include "plugin/plugin_reply.h"
#include "utils/utf8.h"

namespace vemra::plugin {
namespace {

constexpr const char* kArrayMarker = "vemra.array";
constexpr const char* kArrayFace = "vemra.array.face";
// Callers bound values far below this; the guard keeps a hand-built deep table from
// exhausting the native stack.
constexpr std::size_t kMaxConversionDepth = 1000;

PluginRuntimeContext*& context_slot(lua_State* L) {
  static_assert(LUA_EXTRASPACE >= sizeof(PluginRuntimeContext*));
  return *static_cast<PluginRuntimeContext**>(lua_getextraspace(L));
}

bool has_array_marker(lua_State* L, int index) {
  if (!lua_getmetatable(L, index)) return false;
  luaL_getmetatable(L, kArrayMarker);
  luaL_getmetatable(L, kArrayFace);
  const bool marked = lua_rawequal(L, -1, -3) != 0 || lua_rawequal(L, -2, -3) != 0;
  lua_pop(L, 3);
  return marked;
}

class LuaToJson {
 public:
  explicit LuaToJson(lua_State* L) : L_(L) {}

  Result<json::Value> convert(int index, std::size_t depth) {
    index = lua_absindex(L_, index);
    switch (lua_type(L_, index)) {
      case LUA_TNIL:
        return json::Value(nullptr);
      case LUA_TBOOLEAN:
        return json::Value(lua_toboolean(L_, index) != 0);
      case LUA_TNUMBER: {
        if (lua_isinteger(L_, index)) return json::Value(static_cast<std::int64_t>(lua_tointeger(L_, index)));
        const double d = lua_tonumber(L_, index);
        if (!std::isfinite(d)) return json::Value(nullptr);
        return json::Value(d);
      }
      case LUA_TSTRING: {
        std::size_t len = 0;
        const char* s = lua_tolstring(L_, index, &len);
        std::string text(s, len);
        if (!is_valid_utf8(text)) return Error("string is not valid UTF-8");
        return json::Value(std::move(text));
      }
      case LUA_TLIGHTUSERDATA:
        if (lua_touserdata(L_, index) == nullptr) return json::Value(nullptr);
        return unsupported(index);
      case LUA_TTABLE:
        return table(index, depth);
      default:
        return unsupported(index);
    }
  }

 private:
  Error unsupported(int index) {
    return Error(std::string("unsupported value type `") + luaL_typename(L_, index) + "`");
  }

  Result<json::Value> table(int index, std::size_t depth) {
    if (depth >= kMaxConversionDepth) return Error("table nesting too deep");
    if (!lua_checkstack(L_, 4)) return Error("Lua stack overflow");
    const void* identity = lua_topointer(L_, index);
    if (!open_.insert(identity).second) return Error("recursive table detected");
    Result<json::Value> out = (lua_rawlen(L_, index) > 0 || has_array_marker(L_, index)) ? array(index, depth)
                                                                                           : object(index, depth);
    open_.erase(identity);
    return out;
  }

  Result<json::Value> array(int index, std::size_t depth) {
    json::Value::Array items;
    for (lua_Integer i = 1;; ++i) {
      if (lua_rawgeti(L_, index, i) == LUA_TNIL) {
        lua_pop(L_, 1);
        break;
      }
      auto item = convert(-1, depth + 1);
      lua_pop(L_, 1);
      if (!item.ok()) return std::move(item).error();
      items.push_back(std::move(item).value());
    }
    return json::Value(std::move(items));
  }

  Result<json::Value> object(int index, std::size_t depth) {
    json::Value::Object members;
    lua_pushnil(L_);
    while (lua_next(L_, index) != 0) {
      if (lua_type(L_, -2) != LUA_TSTRING) {
        Error error(std::string("table key must be a string, got `") + luaL_typename(L_, -2) + "`");
        lua_pop(L_, 2);
        return error;
      }
      std::size_t len = 0;
      const char* k = lua_tolstring(L_, -2, &len);
      std::string key(k, len);
      if (!is_valid_utf8(key)) {
        lua_pop(L_, 2);
        return Error("table key is not valid UTF-8");
      }
      auto value = convert(-1, depth + 1);
      lua_pop(L_, 1);
      if (!value.ok()) {
        lua_pop(L_, 1);
        return std::move(value).error();
      }
      members.set(std::move(key), std::move(value).value());
    }
    return json::Value(std::move(members));
  }

  lua_State* L_;
  std::unordered_set<const void*> open_;
};

void push_json(lua_State* L, const json::Value& value, std::size_t depth) {
  if (depth >= kMaxConversionDepth || !lua_checkstack(L, 3)) luaL_error(L, "JSON value nested too deeply");
  switch (value.kind()) {
    case json::Value::Kind::Null:
      push_json_null(L);
      return;
    case json::Value::Kind::Bool:
      lua_pushboolean(L, value.as_bool() ? 1 : 0);
      return;
    case json::Value::Kind::U64:
      if (value.as_u64() <= static_cast<std::uint64_t>(std::numeric_limits<lua_Integer>::max())) {
        lua_pushinteger(L, static_cast<lua_Integer>(value.as_u64()));
      } else {
        lua_pushnumber(L, static_cast<lua_Number>(value.as_u64()));
      }
      return;
    case json::Value::Kind::I64:
      lua_pushinteger(L, static_cast<lua_Integer>(value.as_i64()));
      return;
    case json::Value::Kind::F64:
      lua_pushnumber(L, value.as_f64());
      return;
    case json::Value::Kind::String:
      lua_pushlstring(L, value.as_string().data(), value.as_string().size());
      return;
    case json::Value::Kind::Array: {
      const auto& items = value.as_array();
      lua_createtable(L, static_cast<int>(std::min<std::size_t>(items.size(), 1 << 20)), 0);
      lua_Integer i = 1;
      for (const auto& item : items) {
        push_json(L, item, depth + 1);
        lua_rawseti(L, -2, i++);
      }
      mark_lua_array(L, -1);
      return;
    }
    case json::Value::Kind::Object: {
      const auto& members = value.as_object();
      lua_createtable(L, 0, static_cast<int>(std::min<std::size_t>(members.size(), 1 << 20)));
      for (const auto& [key, member] : members) {
        lua_pushlstring(L, key.data(), key.size());
        push_json(L, member, depth + 1);
        lua_rawset(L, -3);
      }
      return;
    }
  }
}

}  // namespace

void install_runtime_context(lua_State* L, PluginRuntimeContext* context) { context_slot(L) = context; }

PluginRuntimeContext& runtime_context(lua_State* L) { return *context_slot(L); }

void require_plugin_permission(lua_State* L, bool granted, std::string_view name) {
  if (granted) return;
  lua_pushfstring(L, "plugin permission required: %s", std::string(name).c_str());
  lua_error(L);
}

void seal_metatable(lua_State* L, int index) {
  index = lua_absindex(L, index);
  lua_pushboolean(L, 0);
  lua_setfield(L, index, "__metatable");
}

std::string lua_error_text(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
    std::size_t len = 0;
    const char* s = lua_tolstring(L, index, &len);
    return plugin_message(std::string_view(s, len));
  }
  return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

void push_json_null(lua_State* L) { lua_pushlightuserdata(L, nullptr); }

bool is_json_null(lua_State* L, int index) {
  return lua_type(L, index) == LUA_TLIGHTUSERDATA && lua_touserdata(L, index) == nullptr;
}

void mark_lua_array(lua_State* L, int index) {
  index = lua_absindex(L, index);
  // Made on first use, then found in the registry. Sealed: a plugin that could reach it could
  // give it a finaliser, and so every later array. getmetatable answers the marker's face, a
  // table of its own that marks arrays as well (setmetatable({}, getmetatable(array)) is an empty
  // array); a __gc a plugin puts on the face reaches only its own tables, and the sandboxed
  // setmetatable refuses it there.
  if (luaL_newmetatable(L, kArrayMarker)) {
    luaL_newmetatable(L, kArrayFace);
    lua_setfield(L, -2, "__metatable");
  }
  lua_setmetatable(L, index);
}

void json_to_lua_value(lua_State* L, const json::Value& value) { push_json(L, value, 0); }

Result<json::Value> lua_value_to_json(lua_State* L, int index) { return LuaToJson(L).convert(index, 0); }

}  // namespace vemra::plugin
