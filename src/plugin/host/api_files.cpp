#include "plugin/host/api_files_p.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "plugin/host/api_common_p.h"
#include "plugin/host/query_interrupt_p.h"
#include "plugin/host/runtime_context.h"
#include "providers/dynamic/file_search_backend.h"
#include "providers/dynamic/plocate_query.h"

namespace vemra::plugin {
namespace {

// The query hooks of the calling thread: an abandoned query or a passed deadline stops the
// search, and a home-folder walk lifts the deadline (it may take longer than a query's time limit).
file_search::FileSearchCancelCheck interrupt_check() {
  return []() -> std::optional<file_search::FileSearchStop> {
    const std::optional<PluginInterrupt> interrupt = check_plugin_query_interrupt();
    if (!interrupt) return std::nullopt;
    const bool late = *interrupt == PluginInterrupt::QueryTimedOut || *interrupt == PluginInterrupt::StartTimedOut;
    const engine::QueryOutcome outcome = late ? engine::QueryOutcome::TimedOut : engine::QueryOutcome::Cancelled;
    return file_search::FileSearchStop{outcome, interrupt_message(*interrupt)};
  };
}

void push_entries(lua_State* L, const std::vector<file_search::FileSearchEntry>& entries) {
  lua_createtable(L, static_cast<int>(std::min<std::size_t>(entries.size(), 1 << 16)), 0);
  lua_Integer i = 0;
  for (const auto& entry : entries) {
    lua_createtable(L, 0, 2);
    lua_pushlstring(L, entry.name.data(), entry.name.size());
    lua_setfield(L, -2, "name");
    lua_pushlstring(L, entry.path.data(), entry.path.size());
    lua_setfield(L, -2, "path");
    lua_rawseti(L, -2, ++i);
  }
}

}  // namespace

std::uint64_t file_search_limit(bool given, std::uint64_t limit) {
  if (!given) return kDefaultFileSearchLimit;
  return std::clamp<std::uint64_t>(limit, 1, kMaxFileSearchLimit);
}

int api_file_search_backend(lua_State* L) {
  const std::optional<std::string_view> name = optional_text_arg(L, 1);
  require_permission(L, PluginPermission::FileSearch);
  return run_scripting_body(L, [&]() -> Result<int> {
    const std::string backend = file_search::effective_file_search_backend(name.value_or("auto"));
    lua_pushlstring(L, backend.data(), backend.size());
    return 1;
  });
}

int api_file_search(lua_State* L) {
  const std::string_view query = check_text_arg(L, 1);
  const std::optional<std::uint64_t> offset = optional_whole_arg(L, 2);
  const std::optional<std::uint64_t> limit = optional_whole_arg(L, 3);
  const std::optional<std::string_view> backend = optional_text_arg(L, 4);
  require_permission(L, PluginPermission::FileSearch);
  return run_scripting_body(L, [&]() -> Result<int> {
    auto entries = file_search::run_file_search(query, offset.value_or(0), file_search_limit(limit.has_value(), limit.value_or(0)),
                                                backend.value_or("auto"), interrupt_check(),
                                                [] { clear_query_deadline(); });
    if (!entries.ok()) return std::move(entries).error();
    push_entries(L, entries.value());
    return 1;
  });
}

int api_everything_search(lua_State* L) {
  const std::string_view query = check_text_arg(L, 1);
  const std::optional<std::uint64_t> offset = optional_whole_arg(L, 2);
  const std::optional<std::uint64_t> limit = optional_whole_arg(L, 3);
  require_permission(L, PluginPermission::Everything);
  return run_scripting_body(L, [&]() -> Result<int> {
    auto entries = file_search::query_everything(query, offset.value_or(0),
                                                 file_search_limit(limit.has_value(), limit.value_or(0)),
                                                 interrupt_check());
    if (!entries.ok()) return std::move(entries).error();
    push_entries(L, entries.value());
    return 1;
  });
}

int api_everything_icon_target(lua_State* L) {
  require_permission(L, PluginPermission::Everything);
  return run_scripting_body(L, [&]() -> Result<int> {
    const std::optional<std::string> path = file_search::everything_executable_path();
    push_optional_text(L, path ? std::optional<std::string_view>(*path) : std::nullopt);
    return 1;
  });
}

int api_clipboard_set(lua_State* L) {
  const std::string_view text = check_text_arg(L, 1);
  require_permission(L, PluginPermission::Clipboard);
  return run_scripting_body(L, [&]() -> Result<int> {
    const auto& services = runtime_context(L).services;
    if (!services || !services->set_clipboard_text) {
      return Error("the clipboard is unavailable").context("write system clipboard");
    }
    VEMRA_TRY(services->set_clipboard_text(text));
    return 0;
  });
}

}  // namespace vemra::plugin
