#include "plugin/host/scripting_p.h"

#include <string>

#include <lua.hpp>

#include "plugin/host/api_common_p.h"
#include "plugin/host/api_files_p.h"
#include "plugin/host/api_general_p.h"
#include "plugin/host/api_network_p.h"
#include "plugin/host/api_storage_p.h"
#include "plugin/host/query_interrupt_p.h"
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

// Every function first meets a pending interrupt: a loop over one call runs only a few
// instructions per call, so the count hook alone lets thousands of calls run past the deadline.
template <lua_CFunction F>
int checked(lua_State* L) {
  raise_pending_interrupt(L);
  return F(L);
}

struct Entry {
  const char* name;
  lua_CFunction function;
  bool shares_fuzzy_matcher = false;
};

// The table's fixed order.
constexpr Entry kFunctions[] = {
    {"on", &checked<&api_on>},
    {"locale", &checked<&api_locale>},
    {"result", &checked<&api_result>},
    {"results", &checked<&api_results>},
    {"action", &checked<&api_action>},
    {"http_get_json", &checked<&api_http_get_json>},
    {"http_get_text", &checked<&api_http_get_text>},
    {"http_post_form_json", &checked<&api_http_post_form_json>},
    {"http_post_json", &checked<&api_http_post_json>},
    {"url_encode", &checked<&api_url_encode>},
    {"url_encode_path", &checked<&api_url_encode_path>},
    {"storage_read", &checked<&api_storage_read>},
    {"storage_write", &checked<&api_storage_write>},
    {"fuzzy_match", &checked<&api_fuzzy_match>, true},
    {"fuzzy_filter", &checked<&api_fuzzy_filter>, true},
    {"env", &checked<&api_env>},
    {"fs_read_text", &checked<&api_fs_read_text>},
    {"fs_list", &checked<&api_fs_list>},
    {"file_search_backend", &checked<&api_file_search_backend>},
    {"file_search", &checked<&api_file_search>},
    {"everything_search", &checked<&api_everything_search>},
    {"everything_icon_target", &checked<&api_everything_icon_target>},
    {"clipboard_set", &checked<&api_clipboard_set>},
    {"download", &checked<&api_download>},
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
