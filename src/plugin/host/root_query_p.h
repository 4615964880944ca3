// The query typed outside any search-engine session, asked of every plugin that takes part in
// root queries on the plugin query pool; the answers that came within the plugins' budgets come
// back in plugin order.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/engine/query_context.h"
#include "core/engine/search_provider.h"
#include "plugin/host/plugin_host.h"
#include "plugin/host/plugin_pool_p.h"

namespace vemra::plugin {

struct ResolvedCommand {
  std::string text;  // what the plugin is sent
  std::optional<std::string> command_id;
  friend bool operator==(const ResolvedCommand&, const ResolvedCommand&) = default;
};

// Asks every enabled plugin that takes part in root queries with the context's text; never
// fails (a failing plugin is logged and gives nothing). An invalidated context stops running
// handlers and gives nothing. Runs on the query engine's thread, which waits for no plugin past
// its budget: a plugin that has not answered by then is left out, and while that call runs later
// root queries give the plugin no call at all (it could only find its state busy).
engine::ProviderAnswer query_all_plugins(const PluginHost& host, const engine::QueryContext& context);
// One plugin's part of a root query; owns nothing of the caller's.
engine::ProviderAnswer query_plugin_for_root(const ScriptPlugin& plugin, const engine::QueryContext& context,
                                             std::string_view locale);

// The command the query's first word names (compared ignoring ASCII case) and the text to send.
ResolvedCommand resolve_plugin_command(const ScriptPlugin& plugin, std::string_view query);

}  // namespace vemra::plugin
