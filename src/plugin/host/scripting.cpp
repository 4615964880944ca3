#include "plugin/host/scripting_p.h"

#include <string>

#include <lua.hpp>

#include "plugin/host/api_common_p.h"
#include "plugin/host/api_files_p.h"
#include "plugin/host/api_general_p.h"
#include "plugin/host/api_network_p.h"
#include "plugin/host/api_storage_p.h"
#include "plugin/host/runtime_context.h"

namespace vemra::plugin {
namespace {

// Handlers live in globals named after their event; the host finds them only there.
int api_on(lua_State* L) {
  const std::string_view event = check_text_arg(L, 1);
  check_function_arg(L, 2);
  lua_pushglobaltable(L);
  lua_pushliteral(L, "__vemra_");
  lua_pushlstring(L, event.data(), event.size());
  lua_concat(L, 2);
  lua_pushvalue(L, 2);
  lua_settable(L, -3);  // honours a metatable on the globals, as a plain assignment does
  return 0;
}

int api_locale(lua_State* L) {
  const std::optional<std::string_view> which = optional_text_arg(L, 1);
  const PluginRuntimeContext& context = runtime_context(L);
  const std::string& locale = !which || *which == "current" ? context.locale : context.fallback_locale;
  lua_pushlstring(L, locale.data(), locale.size());
  return 1;
}

struct Entry {
  const char* name;
  lua_CFunction function;
  bool shares_fuzzy_matcher = false;
};

// The table's fixed order.
constexpr Entry kFunctions[] = {
    {"on", &api_on},
    {"locale", &api_locale},
    {"result", &api_result},
    {"results", &api_results},
    {"action", &api_action},
    {"http_get_json", &api_http_get_json},
    {"http_get_text", &api_http_get_text},
    {"http_post_form_json", &api_http_post_form_json},
    {"http_post_json", &api_http_post_json},
    {"url_encode", &api_url_encode},
    {"url_encode_path", &api_url_encode_path},
    {"storage_read", &api_storage_read},
    {"storage_write", &api_storage_write},
    {"fuzzy_match", &api_fuzzy_match, true},
    {"fuzzy_filter", &api_fuzzy_filter, true},
    {"env", &api_env},
    {"fs_read_text", &api_fs_read_text},
    {"fs_list", &api_fs_list},
    {"file_search_backend", &api_file_search_backend},
    {"file_search", &api_file_search},
    {"everything_search", &api_everything_search},
    {"everything_icon_target", &api_everything_icon_target},
    {"clipboard_set", &api_clipboard_set},
    {"download", &api_download},
};
static_assert(std::size(kFunctions) == 24);

}  // namespace

void install_scripting_interface(lua_State* L) {
  lua_createtable(L, 0, static_cast<int>(std::size(kFunctions)));
  const int table = lua_gettop(L);
  push_fuzzy_matcher_state(L);
  const int matcher = lua_gettop(L);
  for (const Entry& entry : kFunctions) {
    if (entry.shares_fuzzy_matcher) {
      lua_pushvalue(L, matcher);
      lua_pushcclosure(L, entry.function, 1);
    } else {
      lua_pushcfunction(L, entry.function);
    }
    lua_setfield(L, table, entry.name);
  }
  lua_settop(L, table);
  lua_pushvalue(L, table);
  lua_setglobal(L, "zarvo");
  lua_setglobal(L, "vemra");
}

}  // namespace vemra::plugin
