#include "plugin/host/sandbox_p.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include <lua.hpp>

#include "plugin/host/api_common_p.h"
#include "plugin/host/plugin_files.h"
#include "plugin/host/runtime_context.h"
#include "plugin/host/query_interrupt_p.h"
#include "utils/file_access.h"
#include "utils/native_path.h"

namespace vemra::plugin {
namespace {

// The longest string string.rep makes, and the longest os.date format.
constexpr std::uint64_t kStringRepLimit = std::uint64_t{16} << 20;
constexpr std::size_t kDateFormatLimit = 1024;

int refuse_loadlib(lua_State* L) { return luaL_error(L, "package.loadlib is disabled in safe mode"); }

int refuse_native_searcher(lua_State* L) {
  lua_pushstring(L, "\n\tcan't load C modules in safe mode");
  return 1;
}

// `load` of text chunks only: a binary chunk can break the virtual machine's invariants.
int load_text_only(lua_State* L) {
  if (lua_gettop(L) < 3) lua_settop(L, 3);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// `setmetatable` without finalizers: Lua runs __gc with hooks off, so a looping finalizer could
// not be stopped (and would hold the program's exit).
int setmetatable_without_gc(lua_State* L) {
  if (lua_type(L, 2) == LUA_TTABLE) {
    lua_pushliteral(L, "__gc");
    if (lua_rawget(L, 2) != LUA_TNIL) return luaL_error(L, "__gc metamethods are not available to plugins");
    lua_pop(L, 1);
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

// The module searcher of plugins: "<plugin folder>/<name>.lua", then
// "<plugin folder>/<name>/init.lua", fixed when the state starts, whatever `package.path` says
// later. Upvalue 1 is the plugin folder.
int plugin_module_searcher(lua_State* L) {
  const std::string_view name = check_text_arg(L, 1);
  const std::string_view folder = lua_tostring(L, lua_upvalueindex(1));
  return run_scripting_body(L, [&]() -> Result<int> {
    std::string relative(name);
    std::replace(relative.begin(), relative.end(), '.', '/');
    std::string tried;
    for (const char* pattern : {"/?.lua", "/?/init.lua"}) {
      std::string candidate = std::string(folder) + pattern;
      candidate.replace(candidate.find('?'), 1, relative);
      const auto facts = file_facts(path_from_utf8(candidate));
      if (!facts.ok() || !*facts) {
        tried += "\n\tno file '" + candidate + "'";
        continue;
      }
      VEMRA_TRY_ASSIGN(const std::string source,
                       read_plugin_file(candidate, std::string(folder), "plugin module", kEntryPointByteLimit));
      const std::string chunk_name = "@" + candidate;
      if (luaL_loadbufferx(L, source.data(), source.size(), chunk_name.c_str(), "t") != LUA_OK) {
        Error error("error loading module '" + std::string(name) + "' from file '" + candidate + "':\n\t" +
                    lua_error_text(L, -1));
        lua_pop(L, 1);
        return error;
      }
      lua_pushlstring(L, candidate.data(), candidate.size());
      return 2;
    }
    lua_pushlstring(L, tried.data(), tried.size());
    return 1;
  });
}

// Puts f in place of table[field], with the original as its upvalue.
void replace_with_closure(lua_State* L, int table, const char* field, lua_CFunction f) {
  table = lua_absindex(L, table);
  lua_getfield(L, table, field);
  lua_pushcclosure(L, f, 1);
  lua_setfield(L, table, field);
}

// string.rep (upvalue 1) with a bound on its result.
int bounded_rep(lua_State* L) {
  std::size_t length = 0;
  std::size_t separator = 0;
  luaL_checklstring(L, 1, &length);
  const lua_Integer count = luaL_checkinteger(L, 2);
  luaL_optlstring(L, 3, "", &separator);
  if (count > 0) {
    const auto n = static_cast<std::uint64_t>(count);
    const std::uint64_t piece = static_cast<std::uint64_t>(length) + separator;
    if (piece != 0 && (n > kStringRepLimit / piece + 1 || piece * n - separator > kStringRepLimit)) {
      return luaL_error(L, "resulting string too large");
    }
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

// os.date (upvalue 1) with a bound on its format: each conversion is one call of the C library.
int bounded_date(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING && lua_rawlen(L, 1) > kDateFormatLimit) {
    return luaL_argerror(L, 1, "format too long");
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

// `os` holds the time functions only: a new table of the allowed ones from the full library, so
// that whatever a later Lua version adds stays out. It is the global and package.loaded.os.
void open_allowed_os(lua_State* L) {
  static constexpr const char* kAllowed[] = {"clock", "date", "difftime", "time"};
  luaL_requiref(L, LUA_OSLIBNAME, luaopen_os, 0);
  lua_createtable(L, 0, static_cast<int>(std::size(kAllowed)));
  for (const char* name : kAllowed) {
    lua_getfield(L, -2, name);
    lua_setfield(L, -2, name);
  }
  replace_with_closure(L, -1, "date", bounded_date);
  lua_pushvalue(L, -1);
  lua_setglobal(L, LUA_OSLIBNAME);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, LUA_OSLIBNAME);
  lua_pop(L, 3);
}

}  // namespace


void open_plugin_libraries(lua_State* L, const std::string& folder) {
  static const luaL_Reg libs[] = {
      {LUA_GNAME, luaopen_base},         {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
      {LUA_STRLIBNAME, luaopen_string},  {LUA_UTF8LIBNAME, luaopen_utf8},
      {LUA_MATHLIBNAME, luaopen_math},   {LUA_LOADLIBNAME, luaopen_package},
  };
  for (const luaL_Reg& lib : libs) {
    luaL_requiref(L, lib.name, lib.func, 1);
    lua_pop(L, 1);
  }

  lua_pushglobaltable(L);
  for (const char* name : {"dofile", "loadfile"}) {
    lua_pushnil(L);
    lua_setfield(L, -2, name);
  }
  replace_with_closure(L, -1, "load", load_text_only);
  replace_with_closure(L, -1, "setmetatable", setmetatable_without_gc);
  lua_pop(L, 1);

  open_allowed_os(L);
  lua_getglobal(L, LUA_STRLIBNAME);  // also the strings' __index
  replace_with_closure(L, -1, "rep", bounded_rep);
  lua_pop(L, 1);

  lua_getglobal(L, LUA_LOADLIBNAME);
  lua_pushcfunction(L, refuse_loadlib);
  lua_setfield(L, -2, "loadlib");
  lua_pushnil(L);
  lua_setfield(L, -2, "searchpath");  // it opens any path it is given
  const std::string path = folder + "/?.lua;" + folder + "/?/init.lua";
  lua_pushlstring(L, path.data(), path.size());
  lua_setfield(L, -2, "path");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "cpath");
  lua_getfield(L, -1, "searchers");
  lua_pushlstring(L, folder.data(), folder.size());
  lua_pushcclosure(L, plugin_module_searcher, 1);
  lua_rawseti(L, -2, 2);
  lua_pushcfunction(L, refuse_native_searcher);
  lua_rawseti(L, -2, 3);
  lua_pushnil(L);
  lua_rawseti(L, -2, 4);
  lua_pop(L, 2);

  install_interrupt_guards(L);
}

}  // namespace vemra::plugin
