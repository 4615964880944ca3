// The plugin host as one search provider of the query engine: root queries over all plugins,
// every plugin command as a search engine opened by its trigger words, queries and further
// pages inside such a session, the row that stands for the open engine and the row shown when
// the engine has nothing. Nothing here fails towards the engine: a failure is an empty answer,
// and a plugin's own failures are single "[plugin:<id>]" lines on the error stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/search_provider.h"
#include "plugin/host/plugin_host.h"

namespace vemra::plugin {

// The plugin and command an engine id "plugin:<plugin id>:<command id>" names: the first
// enabled plugin with that id, which must have that command.
struct PluginEngineRef {
  const ScriptPlugin* plugin = nullptr;
  const PluginCommand* command = nullptr;
};
std::optional<PluginEngineRef> find_plugin_for_engine(const PluginHost& host, std::string_view engine_id);

// The session of the first enabled plugin command whose trigger word begins the text.
std::optional<SearchEngineSession> match_plugin_search_engine(const PluginHost& host, std::string_view text);

enum class EngineQueryKind { Query, Page };

// One query to the plugin of the context's session with the context's text, at most 256
// results within 750 ms; the caller waits no longer. Late, cancelled and failed queries give
// nothing.
std::vector<SearchResult> query_plugin_engine(const PluginHost& host, const engine::QueryContext& context,
                                              const std::vector<EngineSearchRecord>& history, std::uint64_t offset,
                                              EngineQueryKind kind);

// The manifest's engine settings of the plugin the id names, else the defaults.
SearchEngineSettings plugin_engine_settings(const PluginHost& host, std::string_view engine_id);

// The first trigger word (trimmed, then one blank) of the plugin a result id names, for every
// id of the form "plugin:<plugin id>:...".
std::optional<std::string> plugin_entry_engine_prefix(const PluginHost& host, std::string_view result_id);

// The plugin's "empty_state" row for an open session; waits for the plugin no longer than the
// engine query budget.
std::optional<SearchResult> plugin_empty_state_row(const PluginHost& host, const SearchEngineSession& session,
                                                   std::string_view query);

// The row of the open engine, with the icon the plugin's "search_engine_icon" handler gives
// within the engine query budget, or else the command's own.
std::optional<SearchResult> plugin_engine_entry(const PluginHost& host, const SearchEngineSession& session);

// For the query engine's `set_plugin_locale`: stores the interface-language setting, resolved
// ("system" follows the user's locale), in the host's shared locale that plugin requests carry.
std::function<void(const std::string&)> plugin_locale_setter(const PluginHost& host);

// The query engine's plugins entry. It shares every plugin's state with the host it was made
// from, so the application keeps its own copy of the host for detail loading and actions.
class PluginSearchProvider final : public engine::PagedSessionProvider {
 public:
  explicit PluginSearchProvider(PluginHost host) : host_(std::move(host)) {}

  const PluginHost& host() const { return host_; }

  // Every call reads the host's shared, individually locked fields only, and waits for no plugin
  // past its budget: the engine need not (and so does not) lock this provider.
  bool concurrent() const override { return true; }

  std::optional<SearchEngineSession> match_search_engine(std::string_view raw_text) override;
  std::vector<SearchResult> search(std::string_view text) override;
  std::optional<SearchResult> empty_state_row(const SearchEngineSession& session, std::string_view text) override;
  engine::ProviderAnswer search_scored(const engine::QueryContext& context) override;
  std::chrono::milliseconds debounce(const SearchEngineSession& session) override;
  std::vector<SearchResult> search_engine(const engine::QueryContext& context) override;
  std::vector<SearchResult> search_engine_with_history(const engine::QueryContext& context,
                                                       const std::vector<EngineSearchRecord>& history) override;
  SearchEngineSettings engine_settings(const SearchEngineSession& session) override;
  std::vector<SearchResult> search_engine_page(const engine::QueryContext& context, std::size_t offset) override;
  bool owns_search_engine(const SearchEngineSession& session) override;
  std::optional<std::string> entry_engine_prefix(std::string_view result_id) override;
  std::optional<SearchResult> engine_entry(const SearchEngineSession& session) override;

 private:
  PluginHost host_;
};

}  // namespace vemra::plugin
