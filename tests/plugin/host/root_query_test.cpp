#include "plugin/host/root_query_p.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plugin/host/fixtures/runtime/plugin_folder.h"
#include "plugin/host/plugin_query_p.h"
#include "support/temp_dir.h"
#include "utils/thread_name.h"

namespace vemra::plugin {
namespace {

// Whether the system reports a thread's name back (wine does not); the names are checked where
// it does.
bool thread_names_readable() {
  static const bool readable = [] {
    std::string name;
    std::thread([&name] {
      set_current_thread_name("vemra-probe");
      name = current_thread_name();
    }).join();
    return name == "vemra-probe";
  }();
  return readable;
}

using test::started_plugin;
using vemra::test::TempDir;

// Each item's title is the text the plugin got, its subtitle the command id and the thread.
constexpr const char* kEcho = R"(
  vemra.on('query', function(q, ctx)
    if q == 'fail' then error('plugin broke') end
    if q == 'endless' then while true do end end
    local command = ctx.command_id
    if type(command) ~= 'string' then command = '-' end
    return {items = {{id = 'one', title = '[' .. q .. ']', subtitle = command .. '@' .. thread_name()}}}
  end))";

int lua_thread_name(lua_State* L) {
  const std::string name = current_thread_name();
  lua_pushlstring(L, name.data(), name.size());
  return 1;
}

ScriptPlugin echo_plugin(const TempDir& temp, const std::string& id, const std::string& extra = "") {
  ScriptPlugin plugin = started_plugin(temp, id, kEcho, extra);
  if (plugin.vm) {
    auto guard = plugin.vm->lock();
    lua_register(guard->state(), "thread_name", lua_thread_name);
  }
  return plugin;
}

std::vector<std::string> titles(const engine::ProviderAnswer& answer) {
  std::vector<std::string> out;
  for (const auto& item : answer.items) out.push_back(item.result->id + " " + item.result->title);
  return out;
}

const char* kWeatherCommands = R"(,"commands":[
    {"id": "sep", "title": "S", "action_words": ["weather"], "require_separator": true},
    {"id": "forecast", "title": "F", "action_words": ["weather", "wx"]},
    {"id": "apfel", "title": "A", "action_words": ["äpfel"]}])";

// Kept first: the pool is process-wide and this checks that a query no plugin takes part in
// never builds it. A single plugin runs on the pool too, so that the wait for it can end.
TEST(RootQueryTest, NoPluginBuildsNoPoolAndASinglePluginRunsOnIt) {
  TempDir temp;
  PluginHost host;
  engine::ProviderAnswer none = query_all_plugins(host, engine::QueryContext("x"));
  EXPECT_TRUE(none.items.empty());
  EXPECT_FALSE(plugin_query_pool_built());

  host.plugins.push_back(echo_plugin(temp, "solo"));
  ScriptPlugin off = echo_plugin(temp, "off");
  off.enabled->store(false);
  host.plugins.push_back(off);
  set_current_thread_name("root-test");
  engine::ProviderAnswer answer = query_all_plugins(host, engine::QueryContext("hi"));
  ASSERT_EQ(answer.items.size(), 1u);
  if (thread_names_readable()) {
    EXPECT_TRUE(answer.items[0].result->location.starts_with("-@vemra-plugin-")) << answer.items[0].result->location;
  }
  EXPECT_TRUE(plugin_query_pool_built());
}

TEST(RootQueryTest, FirstWordNamesACommand) {
  TempDir temp;
  ScriptPlugin plugin;
  plugin.manifest = test::manifest_of("weather", kWeatherCommands);
  struct Case {
    const char* query;
    std::string text;
    std::optional<std::string> command;
  };
  const std::vector<Case> cases = {
      {"Weather  berlin ", "berlin ", "sep"},
      {"weatherx", "weatherx", std::nullopt},
      {"weather", "weather", std::nullopt},  // needs a separator; later commands are not tried
      {"weather ", "", "sep"},
      {"WX\tparis", "paris", "forecast"},
      {"wx", "", "forecast"},
      {"  w", "  w", std::nullopt},
      {"\xE3\x80\x80wx\xC2\xA0rome", "rome", "forecast"},  // ideographic and no-break spaces
      {"ÄPFEL x", "ÄPFEL x", std::nullopt},
      {"äpfel x", "x", "apfel"},
      {"", "", std::nullopt},
      {"   ", "   ", std::nullopt},
  };
  for (const Case& c : cases) {
    const ResolvedCommand resolved = resolve_plugin_command(plugin, c.query);
    EXPECT_EQ(resolved.text, c.text) << c.query;
    EXPECT_EQ(resolved.command_id, c.command) << c.query;
  }
  // The user's own trigger words replace the manifest's where the command allows them.
  plugin.manifest.commands[1].customizable_action_words = true;
  plugin.command_words->set({{"forecast", {"fc"}}});
  EXPECT_EQ(resolve_plugin_command(plugin, "fc x").command_id, "forecast");
  EXPECT_EQ(resolve_plugin_command(plugin, "wx x").command_id, std::nullopt);
}

TEST(RootQueryTest, PluginsAnswerInListOrderOnThePool) {
  TempDir temp;
  PluginHost host;
  host.plugins.push_back(echo_plugin(temp, "a", R"(,"engine":{"ranking_bias":4})"));
  host.plugins.push_back(echo_plugin(temp, "b", kWeatherCommands));
  host.plugins.push_back(echo_plugin(temp, "c", R"(,"engine":{"participates_in_root":false},"commands":[
      {"id": "x", "title": "X", "action_words": ["weather"]}])"));
  engine::ProviderAnswer answer = query_all_plugins(host, engine::QueryContext("weather  berlin"));
  EXPECT_EQ(titles(answer), (std::vector<std::string>{"plugin:a:one [weather  berlin]", "plugin:b:one [berlin]"}));
  ASSERT_EQ(answer.items.size(), 2u);
  EXPECT_EQ(answer.items[0].settings->ranking_bias, 4);
  EXPECT_EQ(answer.items[1].settings->ranking_bias, 0);
  if (thread_names_readable()) {
    EXPECT_TRUE(answer.items[0].result->location.starts_with("-@vemra-plugin-"));
    EXPECT_TRUE(answer.items[1].result->location.starts_with("sep@vemra-plugin-"));
  }
  EXPECT_TRUE(plugin_query_pool_built());
  EXPECT_EQ(host.plugins[1].status_snapshot().state, PluginState::Ready);
  EXPECT_EQ(host.plugins[1].status_snapshot().last_result_count, 1u);
}

TEST(RootQueryTest, FailuresAreLoggedOnceAndInterruptsSilently) {
  TempDir temp;
  PluginHost host;
  host.plugins.push_back(echo_plugin(temp, "p"));
  const ScriptPlugin& plugin = host.plugins[0];

  testing::internal::CaptureStderr();
  EXPECT_TRUE(query_all_plugins(host, engine::QueryContext("fail")).items.empty());
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.rfind("[plugin:p] query failed: ", 0), 0u) << log;
  EXPECT_NE(log.find("plugin broke"), std::string::npos);
  EXPECT_EQ(log.find('\n'), log.size() - 1);
  EXPECT_EQ(plugin.status_snapshot().state, PluginState::Error);
  EXPECT_EQ(plugin.status_snapshot().last_method, "query");

  testing::internal::CaptureStderr();
  EXPECT_TRUE(query_all_plugins(host, engine::QueryContext("endless")).items.empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(plugin.status_snapshot().state, PluginState::Error);
  EXPECT_EQ(plugin.status_snapshot().error_count, 1u);
  EXPECT_EQ(plugin.status_snapshot().last_result_count, 0u);

  EXPECT_EQ(query_all_plugins(host, engine::QueryContext("fine")).items.size(), 1u);
  EXPECT_EQ(plugin.status_snapshot().state, PluginState::Ready);
}

TEST(RootQueryTest, AbandonedRunsAndBusyPluginsGiveNothing) {
  TempDir temp;
  PluginHost host;
  host.plugins.push_back(echo_plugin(temp, "p"));
  const ScriptPlugin& plugin = host.plugins[0];
  const engine::QueryContext abandoned("x");
  abandoned.invalidate();
  EXPECT_TRUE(query_plugin_for_root(plugin, abandoned, "en").items.empty());
  EXPECT_EQ(plugin.status_snapshot(), PluginStatus{});  // not even statistics
  EXPECT_EQ(query_plugin_for_root(plugin, engine::QueryContext("x"), "en").items.size(), 1u);

  auto guard = plugin.vm->lock();
  ASSERT_TRUE(guard.ok());
  testing::internal::CaptureStderr();
  EXPECT_TRUE(query_all_plugins(host, engine::QueryContext("x")).items.empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(plugin.status_snapshot().state, PluginState::Ready);
}

}  // namespace
}  // namespace vemra::plugin
