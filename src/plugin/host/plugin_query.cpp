#include "plugin/host/plugin_query_p.h"

#include <limits>

#include <lua.hpp>

#include "plugin/host/plugin_results_p.h"
#include "plugin/host/plugin_vm.h"
#include "plugin/plugin_reply.h"

namespace vemra::plugin {


namespace {

engine::QueryOutcome outcome_of(PluginInterrupt interrupt) {
  const bool cancelled = interrupt == PluginInterrupt::Cancelled || interrupt == PluginInterrupt::ProgramEnding;
  return cancelled ? engine::QueryOutcome::Cancelled : engine::QueryOutcome::TimedOut;
}

Result<PluginQueryAnswer> query_locked(const ScriptPlugin& plugin, lua_State* L, std::string_view query,
                                       std::string_view locale, const PluginQueryRequest& request,
                                       const json::Value& request_object, const std::string& request_id) {
  Result<std::string> reply = Error("plugin query was not run");
  std::optional<PluginInterrupt> interrupted;
  if (request.interrupt) {
    PluginQueryContext context = *request.interrupt;
    context.started = std::chrono::steady_clock::now();
    ScopedHookPace pace(L);
    ScopedQueryContext scope(std::move(context));
    reply = call_plugin_handler(L, "query", request_object);
    interrupted = scope.interrupted();
  } else {
    reply = call_plugin_handler(L, "query", request_object);
  }
  // Whatever the handler made of the interrupt, the query was stopped.
  if (interrupted) return PluginQueryAnswer{outcome_of(*interrupted), {}};
  if (!reply.ok()) return std::move(reply).error();
  VEMRA_TRY_ASSIGN(std::vector<PluginItem> items, decode_query_response(*reply, request_id));
  return PluginQueryAnswer{engine::QueryOutcome::Completed,
                           plugin_items_to_results(std::move(items), plugin, query, request.command_id,
                                                   request.limit, locale)};
}

}  // namespace

json::Value plugin_query_request_value(const ScriptPlugin& plugin, std::string_view request_id,
                                       std::string_view query, std::string_view locale,
                                       const PluginQueryRequest& request) {
  QueryRequest wire;
  wire.request_id = std::string(request_id);
  wire.query = std::string(query);
  wire.command_id = request.command_id;
  wire.api_version = plugin.manifest.api_version;
  wire.locale = std::string(locale);
  wire.fallback_locale = plugin.manifest.default_locale;
  wire.preferences = current_plugin_preferences(plugin);
  wire.session = request.session;
  wire.search_history = request.search_history;
  wire.offset = request.offset;
  wire.limit = request.limit;
  return request_value(wire);
}

Result<PluginQueryAnswer> run_plugin_query(const ScriptPlugin& plugin, std::string_view query,
                                           std::string_view locale, const PluginQueryRequest& request) {
  const std::string request_id = next_request_id(method_info(PluginMethod::Query).id_prefix);
  const json::Value request_object = plugin_query_request_value(plugin, request_id, query, locale, request);
  if (!plugin.vm) return Error("plugin is not initialized");
  if (request.command_id) {
    // Waited for, but no longer than the query may run: a state held by a plugin that does not
    // return (an action past its budget, C code no interrupt reaches) must not hold the query.
    const auto timeout = request.interrupt ? request.interrupt->timeout : std::nullopt;
    if (!timeout) {
      VEMRA_TRY_ASSIGN(PluginVmGuard guard, plugin.vm->lock());
      return query_locked(plugin, guard.state(), query, locale, request, request_object, request_id);
    }
    VEMRA_TRY_ASSIGN(std::optional<PluginVmGuard> guard, plugin.vm->lock_for(*timeout));
    if (!guard) return PluginQueryAnswer{engine::QueryOutcome::TimedOut, {}};
    return query_locked(plugin, guard->state(), query, locale, request, request_object, request_id);
  }
  // A root query does not wait for a plugin busy with other work.
  VEMRA_TRY_ASSIGN(std::optional<PluginVmGuard> guard, plugin.vm->try_lock());
  if (!guard) return PluginQueryAnswer{};
  return query_locked(plugin, guard->state(), query, locale, request, request_object, request_id);
}

void record_plugin_query_stats(const ScriptPlugin& plugin, std::chrono::nanoseconds elapsed, std::uint64_t count,
                               std::uint64_t limit) {
  const auto total = elapsed.count() < 0 ? 0 : static_cast<std::uint64_t>(elapsed.count());
  const std::uint64_t ms = total / 1'000'000;  // whole seconds x 1000 + nanoseconds / 1e6
  plugin.status->with([&](PluginStatus& status) {
    status.last_query_ms = ms;
    status.last_result_count = count;
    if (count >= limit && status.limit_hits < std::numeric_limits<std::uint64_t>::max()) ++status.limit_hits;
  });
}

}  // namespace vemra::plugin
