// The plugin guide's example (docs/examples/greeter), copied into the user's plugin folder as the
// guide says and started by the real host: its rows, its preference, the detail view its handler
// builds for the whole result id, and the menu entry its execute handler answers.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugin/host/plugin_actions.h"
#include "plugin/host/plugin_detail_provider.h"
#include "plugin/host/plugin_provider.h"
#include "plugin/host/plugin_query_p.h"
#include "plugin/host/root_query_p.h"
#include "plugins/plugin_harness.h"

namespace vemra::test {
namespace {

namespace fs = std::filesystem;

const fs::path kExample = fs::path(VEMRA_EXAMPLES_DIR) / "greeter";

struct InstalledGreeter {
  PluginSandbox sandbox;
  plugin::PluginHost host;

  explicit InstalledGreeter(std::map<std::string, json::Value> preferences = {}) {
    // $XDG_DATA_HOME/Vemra/plugins, the guide's first place.
    const fs::path folder = sandbox.dir() / "data/Vemra/plugins/greeter";
    fs::create_directories(folder.parent_path());
    fs::copy(kExample, folder, fs::copy_options::recursive);
    std::map<std::string, PluginConfig> config;
    config["greeter"].preferences = std::move(preferences);
    host = plugin::discover_plugins("en", config);
  }
};

using Rows = std::vector<std::pair<std::string, std::string>>;  // id, title

Rows rows_of(const std::vector<SearchResult>& results) {
  Rows rows;
  for (const SearchResult& r : results) rows.emplace_back(r.id, r.title);
  return rows;
}

// A root query's steps (its command found by the first word, the handler asked, the reply read)
// without the root query's 150 ms budget, which a loaded machine can spend before the handler
// has run.
std::vector<SearchResult> root_query(const plugin::ScriptPlugin& plugin, std::string_view text) {
  const plugin::ResolvedCommand resolved = plugin::resolve_plugin_command(plugin, text);
  plugin::PluginQueryRequest request;
  request.command_id = resolved.command_id;
  auto answer = plugin::run_plugin_query(plugin, resolved.text, "en", request);
  if (!answer.ok()) throw std::runtime_error(answer.error().chain());
  return answer->results;
}

const SearchResult& row_with_id(const std::vector<SearchResult>& results, const std::string& id) {
  for (const SearchResult& r : results) {
    if (r.id == id) return r;
  }
  throw std::runtime_error("no row " + id);
}

TEST(GreeterExample, StartsFromTheUserPluginFolderAndAnswersQueries) {
  InstalledGreeter g;
  ASSERT_EQ(g.host.plugins.size(), 1u);
  const plugin::ScriptPlugin& greeter = g.host.plugins[0];
  ASSERT_TRUE(greeter.vm) << greeter.status_snapshot().last_error.value_or("");
  EXPECT_EQ(greeter.manifest.id, "greeter");
  struct Case {
    std::string query;
    Rows rows;
  };
  const Case cases[] = {
      {"hello", {{"plugin:greeter:hello", "Hello, world!"}, {"plugin:greeter:more", "More about the greeter"}}},
      {"hlo", {{"plugin:greeter:hello", "Hello, world!"}, {"plugin:greeter:more", "More about the greeter"}}},
      {"greet Ada", {{"plugin:greeter:typed", "Hello, Ada!"}}},
      {"GREET Ada Lovelace", {{"plugin:greeter:typed", "Hello, Ada Lovelace!"}}},
      {"greet", {}},  // the command's word wants text after it
      {"weather", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(rows_of(root_query(greeter, c.query)), c.rows) << c.query;

  InstalledGreeter named({{"name", json::Value("Ada")}});
  EXPECT_EQ(rows_of(root_query(named.host.plugins.at(0), "hello")).at(0).second, "Hello, Ada!");
}

TEST(GreeterExample, DetailHandlerGetsTheWholeIdAndExecuteTheItemsOwn) {
  InstalledGreeter g;
  const std::vector<SearchResult> results = root_query(g.host.plugins.at(0), "hello");
  ASSERT_EQ(results.size(), 2u);

  // Built as the application builds it, from the host the search provider shares.
  plugin::PluginSearchProvider search(g.host);
  const auto providers = plugin::plugin_detail_providers(search.host());
  ASSERT_EQ(providers.size(), 1u);
  const SearchResult& more = row_with_id(results, "plugin:greeter:more");
  ASSERT_TRUE(providers[0]->owns_result_detail(more));
  auto view = providers[0]->load_plugin_detail(more, "en");
  ASSERT_TRUE(view.ok()) << view.error().chain();
  EXPECT_EQ(view->title, "Greeter");
  EXPECT_EQ(view->subtitle, "plugin:greeter:more");
  ASSERT_EQ(view->blocks.size(), 4u);
  const auto* item = view->blocks[2].get_if<DetailBlock::Metric>();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->value, "more");

  auto waved = plugin::execute_plugin_action(g.host, row_with_id(results, "plugin:greeter:hello"), "context-menu:wave");
  ASSERT_TRUE(waved.ok()) << waved.error().chain();
  EXPECT_EQ(waved->title, "Waved at world");
  EXPECT_EQ(waved->subtitle, "hello");
}

}  // namespace
}  // namespace vemra::test
