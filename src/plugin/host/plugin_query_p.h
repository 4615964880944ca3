// One "query" request to one plugin: the state is taken for the call, the calling thread gets
// an interrupt context (the run's query context and the time limit) that an instruction-count
// hook checks every 10,000 instructions, and the reply is checked and turned into search results.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/query_context.h"
#include "core/model/history.h"
#include "core/model/plugin_values.h"
#include "core/model/search_result.h"
#include "plugin/host/plugin_host.h"
#include "plugin/host/query_interrupt_p.h"
#include "plugin/plugin_item.h"
#include "plugin/protocol.h"
#include "utils/result.h"

namespace vemra::plugin {

// A query's answer: the plugin's results, or how the query was stopped (then none).
struct PluginQueryAnswer {
  engine::QueryOutcome outcome = engine::QueryOutcome::Completed;
  std::vector<SearchResult> results;
};

struct PluginQueryRequest {
  std::optional<std::string> command_id;
  std::vector<EngineSearchRecord> search_history;
  std::optional<SearchEngineSession> session;
  std::uint64_t offset = 0;
  std::uint64_t limit = kRootQueryLimit;
  std::optional<PluginQueryContext> interrupt;
};

// Results in the order of the plugin's items, a cancelled or timed-out answer, or an error. A
// query without a command gives an empty list, not an error, when the plugin's state is busy; one
// with a command waits for the state, at most its time limit (then a timed-out answer).
// Changes no plugin status.
Result<PluginQueryAnswer> run_plugin_query(const ScriptPlugin& plugin, std::string_view query,
                                                   std::string_view locale, const PluginQueryRequest& request);
// The query request object the handler receives.
json::Value plugin_query_request_value(const ScriptPlugin& plugin, std::string_view request_id,
                                       std::string_view query, std::string_view locale,
                                       const PluginQueryRequest& request);

void record_plugin_query_stats(const ScriptPlugin& plugin, std::chrono::nanoseconds elapsed, std::uint64_t count,
                               std::uint64_t limit);

}  // namespace vemra::plugin
