// Detail views of plugin results that a plugin builds on request: a plugin with a "detail"
// handler owns the detail of every one of its results and is asked for the view when such a
// result is activated; a failed request shows the fixed "Preview unavailable" view.
#pragma once

#include <memory>
#include <string>

#include "core/engine/search_provider.h"
#include "plugin/host/plugin_host.h"

namespace vemra::plugin {

// The view of the plugin's "detail" handler for the result; waits for the plugin at most the
// detail's budget (then "plugin detail timed out"), so it runs on a background job. A plugin
// still busy with another request refuses it.
Result<DetailView> load_plugin_detail(const PluginHost& host, const SearchResult& result, const std::string& language);
// The view shown when loading failed, whatever the result.
DetailView plugin_detail_fallback(const std::string& language);

// The plugin host as the detail provider. Built from a copy of the host that the search
// provider got, so both see the same plugin states.
class PluginDetailProvider final : public engine::DetailProvider {
 public:
  explicit PluginDetailProvider(PluginHost host) : host_(std::move(host)) {}

  bool owns_result_detail(const SearchResult& result) override;
  std::optional<DetailView> immediate_detail(const SearchResult& result, const std::string& language) override;
  Result<DetailView> load_plugin_detail(const SearchResult& result, const std::string& language) override;
  DetailView plugin_detail_fallback(const SearchResult& result, const std::string& language) override;

 private:
  PluginHost host_;
};

// The application's list of detail providers: the one plugin entry.
std::vector<std::shared_ptr<engine::DetailProvider>> plugin_detail_providers(const PluginHost& host);

}  // namespace vemra::plugin
