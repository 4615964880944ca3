/*
 * Exercises the path from an action text chosen on a search result to a reply from a plugin's Lua
 * handler. The first tests check pure lookups: which plugin and action a text names, and which
 * item id the result id yields. The later ones run real scripts through execute_plugin_action,
 * whose replies echo the request, so a single title string shows what reached the handler. They
 * also read the status snapshots, which tell a failed call from one that was never made. The last
 * test runs calls on two threads and ends them by stopping the handlers.
 */
#include "plugin/host/plugin_actions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plugin/host/fixtures/results/plugin_host_env.h"
#include "plugin/host/plugin_results_p.h"
#include "plugin/host/plugin_vm.h"
#include "support/wait.h"

namespace vemra::plugin {
namespace {

using test::PluginHostEnv;
using test::plugin_named;

Action plugin_action(std::string plugin, std::string id) {
  return Action{Action::Plugin{std::move(plugin), std::move(id), std::nullopt}};
}

// Builds a context-menu entry whose title equals its id. The title is copied from entry.id because
// the parameter has already been moved from.
Action menu_entry(std::string id, ContextMenuBehavior::Value behavior) {
  ContextMenuAction entry;
  entry.id = std::move(id);
  entry.title = entry.id;
  entry.behavior.value = std::move(behavior);
  return Action{Action::ContextMenu{std::move(entry)}};
}

// Builds a result with only the fields that action lookup needs. The detail view is set only when
// detail actions are given, so the default leaves the result without one.
SearchResult result_of(std::string id, std::vector<Action> actions, std::vector<std::string> detail_actions = {}) {
  SearchResult r;
  r.id = std::move(id);
  r.actions = std::move(actions);
  if (!detail_actions.empty()) {
    r.detail = DetailView{};
    for (std::string& a : detail_actions) r.detail->actions.push_back(DetailAction{std::move(a), "", std::nullopt});
  }
  return r;
}

TEST(PluginActionsTest, ActionTextsResolveToPluginAndAction) {
  // The order and the repeated ids matter. The first "copy" entry only copies text, so the lookup
  // has to go past it to the second, which names weather's "copy-it". "plain" has no plugin entry
  // at all, so "context-menu:plain" must reach the action of "other" whose id is literally that
  // text.
  const SearchResult result = result_of(
      "plugin:weather:now",
      {menu_entry("copy", ContextMenuBehavior::CopyText{"x"}), menu_entry("copy", ContextMenuBehavior::Plugin{"weather", "copy-it"}),
       menu_entry("plain", ContextMenuBehavior::CopyText{"y"}), plugin_action("other", "open"),
       plugin_action("other", "context-menu:plain")},
      {"refresh"});
  // An empty expected value means the lookup must fail. Bare "copy" fails because menu entries
  // answer only to their prefixed text, and "Open" fails because case counts.
  struct Case {
    std::string text;
    std::optional<PluginActionRef> expected;
  };
  const Case cases[] = {
      {"context-menu:copy", PluginActionRef{"weather", "copy-it"}},
      {"open", PluginActionRef{"other", "open"}},
      {"context-menu:plain", PluginActionRef{"other", "context-menu:plain"}},
      {"refresh", PluginActionRef{"weather", "refresh"}},
      {"copy", std::nullopt},
      {"Open", std::nullopt},
      {"context-menu:", std::nullopt},
  };
  for (const Case& c : cases) {
    // "refresh" is a detail button and carries no plugin name, so its expected plugin, weather,
    // comes from the result id.
    auto ref = plugin_action_of_result(result, c.text);
    if (c.expected) {
      ASSERT_TRUE(ref.ok()) << c.text << ": " << ref.error().message();
      EXPECT_EQ(*ref, *c.expected) << c.text;
    } else {
      ASSERT_FALSE(ref.ok()) << c.text;
      EXPECT_EQ(ref.error().message(), "result has no plugin action");
    }
  }
  // Detail buttons count only on plugin result ids.
  EXPECT_FALSE(plugin_action_of_result(result_of("plugin:weather", {}, {"refresh"}), "refresh").ok());
  // The id before this one starts with "plugin:" but has no item part; this one has all three
  // parts but another prefix. Neither can supply a plugin for the button.
  EXPECT_FALSE(plugin_action_of_result(result_of("app:weather:now", {}, {"refresh"}), "refresh").ok());
}

TEST(PluginActionsTest, ItemIdOfTheResult) {
  struct Case {
    std::string result_id, plugin_id, item_id;
  };
  // The plugin's own prefix is removed once and the rest kept whole, so "a:b" keeps its colon and
  // an empty item stays empty. An id without colons is passed on unchanged, while one that belongs
  // to another plugin gives just its last part, "y".
  const Case cases[] = {
      {"plugin:weather:now", "weather", "now"},
      {"plugin:weather:a:b", "weather", "a:b"},
      {"plugin:weather:", "weather", ""},
      {"other-item", "weather", "other-item"},
      {"plugin:other:x:y", "weather", "y"},
  };
  for (const Case& c : cases) EXPECT_EQ(plugin_action_item_id(c.result_id, c.plugin_id), c.item_id) << c.result_id;
}

// Echoes what the request carried; some action ids give special replies.
constexpr const char* kExecuteLua = R"(
  vemra.on('execute', function(item_id, action_id, ctx)
    if action_id == 'long' then return {title = string.rep('字', 5000), subtitle = string.rep('s', 4096)} end
    if action_id == 'nothing' then return nil end
    if action_id == 'number' then return {title = 5} end
    if action_id == 'fail' then return {error = {code = 'E2', message = 'cannot'}} end
    if action_id == 'other-id' then return {request_id = 'execute-0'} end
    if action_id == 'raise' then error('action exploded') end
    return {request_id = ctx.request_id,
            title = item_id .. '|' .. action_id .. '|' .. ctx.locale .. '|' .. ctx.api_version .. '|' .. (ctx.preferences.unit or '-'),
            subtitle = tostring(ctx.method) .. '|' .. ctx.request_id:sub(1, 8) .. '|' .. tostring(ctx.query == nil)}
  end)
)";

// Each test makes its own fixture, so error counts and the locale start fresh. The host is
// declared after the environment and is therefore destroyed before it.
struct ActionFixture {
  PluginHostEnv env;
  PluginHost host;

  // Sets up three kinds of plugin: one that answers, one that loads but registers no handler, and
  // one whose script raises an error while loading. Only "quiet" gets a config entry, so weather's
  // unit comes from its manifest default, "C".
  ActionFixture() {
    env.add("weather", R"(,"api_version":2,"preferences":[{"key":"unit","title":"Unit","default":"C"}])", kExecuteLua);
    env.add("quiet", "", "x = 1");
    env.add("broken", "", "error('cannot start')");
    std::string log;
    std::map<std::string, PluginConfig> config;
    config["quiet"].enabled = true;
    host = env.discover(config, &log);
  }
  const ScriptPlugin& weather() const { return plugin_named(host, "weather"); }
  // Runs an action on a result that carries just that action, so the lookup succeeds and any
  // failure comes from a later step. The default result id has a colon inside its item part.
  Result<ExecuteResponse> run(const std::string& plugin, const std::string& action,
                              const std::string& result_id = "plugin:weather:now:today") const {
    return execute_plugin_action(host, result_of(result_id, {plugin_action(plugin, action)}), action);
  }
};

TEST(PluginActionsTest, ExecuteSendsTheRequestAndReturnsTheReply) {
  ActionFixture f;
  // Set after discovery, yet the reply must show it, so the locale in a request is not fixed when
  // plugins are discovered.
  f.host.locale->set("zh-CN");
  auto reply = f.run("weather", "open");
  ASSERT_TRUE(reply.ok()) << reply.error().chain();
  EXPECT_EQ(reply->title, "now:today|open|zh-CN|2|C");
  // The request id differs between calls, so the script returns just its first eight characters,
  // "execute-". The final "true" means that the request had no query.
  EXPECT_EQ(reply->subtitle, "execute|execute-|true");
  EXPECT_EQ(f.weather().status_snapshot().state, PluginState::Ready);
  EXPECT_EQ(f.weather().status_snapshot().last_method, "execute");

  // A context-menu entry and a detail button of the same result reach the same handler.
  SearchResult result = result_of("plugin:weather:now", {menu_entry("copy", ContextMenuBehavior::Plugin{"weather", "copy"})},
                                  {"refresh"});
  // The handler receives the action id held in the entry, "copy", not the prefixed text that
  // selected it.
  EXPECT_EQ(execute_plugin_action(f.host, result, "context-menu:copy")->title, "now|copy|zh-CN|2|C");
  EXPECT_EQ(execute_plugin_action(f.host, result, "refresh")->title, "now|refresh|zh-CN|2|C");
  // A result of another source that carries the plugin's action.
  EXPECT_EQ(f.run("weather", "open", "other-item")->title, "other-item|open|zh-CN|2|C");
}

TEST(PluginActionsTest, ReplyTextsAreCutAndMayBeAbsent) {
  ActionFixture f;
  auto reply = f.run("weather", "long");
  ASSERT_TRUE(reply.ok()) << reply.error().chain();
  // The limit counts characters, not bytes: 5000 three-byte characters are cut to 4096, which is
  // 12288 bytes. The subtitle is exactly 4096 long and must come back whole.
  std::string title;
  for (int i = 0; i < 4096; ++i) title += "字";
  EXPECT_EQ(reply->title, title);
  EXPECT_EQ(reply->subtitle, std::string(4096, 's'));

  reply = f.run("weather", "nothing");
  ASSERT_TRUE(reply.ok()) << reply.error().chain();
  EXPECT_EQ(*reply, ExecuteResponse{});
  EXPECT_EQ(f.weather().status_snapshot().state, PluginState::Ready);

  // A reply of the wrong type fails the caller but leaves the plugin Ready, unlike the failures in
  // the next test.
  reply = f.run("weather", "number");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().message(), "decode plugin execute response");
  EXPECT_EQ(f.weather().status_snapshot().state, PluginState::Ready);
}

TEST(PluginActionsTest, FailuresAndTheStatusTheyLeave) {
  ActionFixture f;
  // marks_error says whether the failure must be recorded in the plugin's status. The empty
  // message for "raise" matches any text, so that case checks only the failure and its status.
  struct Case {
    std::string plugin, action;
    std::string message;  // a prefix of the outermost message
    bool marks_error;
  };
  const Case cases[] = {
      {"weather", "fail", "plugin error [E2]: cannot", true},
      {"weather", "other-id", "plugin response request_id mismatch", true},
      {"weather", "raise", "", true},
      {"quiet", "open", "plugin does not register execute handler", true},
      {"broken", "open", "plugin is not initialized", true},
      {"nobody", "open", "plugin not found", false},
  };
  for (const Case& c : cases) {
    const ScriptPlugin* plugin = nullptr;
    for (const ScriptPlugin& p : f.host.plugins) {
      if (p.manifest.id == c.plugin) plugin = &p;
    }
    // Errors are counted relative to this value because weather fails three times in a row on the
    // same host.
    const std::uint32_t errors_before = plugin ? plugin->status_snapshot().error_count : 0;
    auto reply = f.run(c.plugin, c.action, "plugin:" + c.plugin + ":x");
    ASSERT_FALSE(reply.ok()) << c.plugin << " " << c.action;
    EXPECT_TRUE(reply.error().message().starts_with(c.message)) << reply.error().chain();
    if (plugin == nullptr) continue;
    const PluginStatus status = plugin->status_snapshot();
    EXPECT_EQ(status.error_count, errors_before + (c.marks_error ? 1 : 0)) << c.action;
    if (c.marks_error) {
      EXPECT_EQ(status.state, PluginState::Error) << c.action;
      EXPECT_EQ(status.last_method, "execute") << c.action;
      EXPECT_EQ(status.last_error, reply.error().message()) << c.action;
    }
  }

  // A disabled plugin is not called and keeps its status.
  f.weather().enabled->store(false);
  // Earlier cases left weather in the Error state, so comparing the whole snapshot shows that the
  // refused call neither adds an error nor clears the old one.
  const PluginStatus before = f.weather().status_snapshot();
  auto reply = f.run("weather", "open");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().message(), "plugin is disabled");
  EXPECT_EQ(f.weather().status_snapshot(), before);
  // And a result without the named action changes nothing either.
  reply = execute_plugin_action(f.host, result_of("plugin:weather:now", {}), "open");
  EXPECT_EQ(reply.error().message(), "result has no plugin action");
}

TEST(PluginActionsTest, ConvertedResultsRunTheirOwnActions) {
  ActionFixture f;
  PluginItem item;
  item.id = "now";
  item.actions = {PluginAction{"open", std::nullopt}};
  item.context_actions = {PluginContextAction{"pin", "Pin", "", std::nullopt}};
  // Takes the results from the real conversion instead of building them by hand, to check that the
  // action texts it produces can be resolved again. The context action "pin" has to be reachable
  // as "context-menu:pin".
  const auto results = plugin_items_to_results({item}, f.weather(), "q", std::nullopt, 128, "en");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(execute_plugin_action(f.host, results[0], "open")->title, "now|open|en|2|C");
  EXPECT_EQ(execute_plugin_action(f.host, results[0], "context-menu:pin")->title, "now|pin|en|2|C");
}

// Actions have no time limit; the end of the program still stops one that loops (catching every
// interrupt), and a second caller waiting for the same state is let go as well.
TEST(PluginActionsTest, ProgramEndStopsALoopingActionAndItsWaiters) {
  PluginHostEnv env;
  env.add("spin", "", R"(
    vemra.on('execute', function(item_id, action_id, ctx)
      vemra.storage_write('started', {})
      while true do pcall(function() while true do end end) end
    end)
  )");
  const PluginHost host = env.discover();
  const SearchResult result = result_of("plugin:spin:wheel", {plugin_action("spin", "go")});
  struct Run {
    // A placeholder error, whose text would fail the final message check if no reply were ever
    // stored.
    Result<ExecuteResponse> reply = Error("not run");
    std::atomic<bool> done{false};
    std::thread thread;
  };
  Run looping, waiting;
  auto start = [&](Run& run) {
    run.thread = std::thread([&] {
      // The reply is stored before done is set, so whoever sees done as true finds the reply
      // complete.
      run.reply = execute_plugin_action(host, result, "go");
      run.done = true;
    });
  };
  start(looping);
  // The script writes this file just before it enters its loop, so once it exists the handler is
  // known to be running. Stopping earlier might not test a looping call.
  ASSERT_TRUE(vemra::test::wait_until([&] { return std::filesystem::exists(plugin_storage_dir("spin") / "started.json"); }));
  start(waiting);
  EXPECT_FALSE(looping.done);

  stop_plugin_handlers(host);
  for (Run* run : {&looping, &waiting}) {
    // Waits on the flag first because join has no time limit and would hang the test if a call
    // never ended.
    if (!vemra::test::wait_until([&] { return run->done.load(); })) {
      ADD_FAILURE() << "a plugin call did not end after the stop";
      run->thread.detach();
      continue;
    }
    run->thread.join();
    ASSERT_FALSE(run->reply.ok());
    EXPECT_EQ(run->reply.error().message(), "plugin stopped: the program is ending");
  }
}

}  // namespace
}  // namespace vemra::plugin
