// Plugins that hold their state through the scripting functions themselves: loops over one
// call, single long calls, memory errors inside a call and plugins that together take all the
// memory they may. Real plugin folders, discovered by the real host, queried by real root queries.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plugin/host/fixtures/results/plugin_host_env.h"
#include "plugin/host/plugin_memory_p.h"
#include "plugin/host/plugin_vm.h"
#include "plugin/host/query_interrupt_p.h"
#include "plugin/host/root_query_p.h"
#include "support/wait.h"

namespace vemra::plugin {
namespace {

using namespace std::chrono_literals;
using test::PluginHostEnv;
using test::plugin_named;
using test::since;
using test::state_is_free;
using Clock = std::chrono::steady_clock;

// The loops below held their state for seconds to minutes before the host functions looked at
// the interrupt.
constexpr auto kMargin = test::kLoadedMachineMargin;

// Runs one root query and answers how long the plugin's state stayed held from its start.
std::chrono::milliseconds held_by_root_query(const PluginHost& host, const ScriptPlugin& plugin,
                                             const std::string& text = "x") {
  const auto started = Clock::now();
  query_all_plugins(host, engine::QueryContext(text));
  EXPECT_TRUE(vemra::test::wait_until([&] { return state_is_free(plugin); }, 120s));
  return since(started);
}

// The title of the plugin's first result for a root query, or "" when there is none.
std::string answer_of(const PluginHost& host, const std::string& text) {
  const engine::ProviderAnswer answer = query_all_plugins(host, engine::QueryContext(text));
  return answer.items.empty() ? "" : answer.items[0].result->title;
}

// The root query's answer, asked again when it comes back empty: a busy machine can spend the
// query's budget before a good plugin answers, while a plugin that cannot answer never does.
std::string answer_of_in_tries(const PluginHost& host, const std::string& text) {
  std::string answer;
  for (int attempt = 0; attempt < 10 && answer.empty(); ++attempt) answer = answer_of(host, text);
  return answer;
}

// Calls the plugin's handler for `event` without a budget and answers its reply.
std::string call_unbounded(const ScriptPlugin& plugin, const std::string& event) {
  auto guard = plugin.vm->lock();
  EXPECT_TRUE(guard.ok());
  if (!guard.ok()) return "";
  Result<std::string> reply = call_plugin_handler(guard->state(), event, json::Value(json::Value::Object()));
  return reply.ok() ? *reply : "error: " + reply.error().chain();
}

std::string lua_quoted(const std::filesystem::path& path) { return "[==[" + path.string() + "]==]"; }

TEST(HostileHostCallTest, LoopsAndLongCallsOfHostFunctionsEndWithinTheBudget) {
  PluginHostEnv env;
  const std::filesystem::path big = env.temp().write("big.txt", std::string(4'000'000, 'x'));
  struct Case {
    std::string name;
    std::string permissions;
    std::string lua;
  };
  const std::vector<Case> cases = {
      {"fs_read_text of 4 MB in a loop", R"("filesystem")",
       "vemra.on('query', function() while true do vemra.fs_read_text(" + lua_quoted(big) + ") end end)"},
      {"fs_read_text in a loop that catches", R"("filesystem")",
       "vemra.on('query', function() while true do pcall(vemra.fs_read_text, " + lua_quoted(big) + ") end end)"},
      {"url_encode of 1 MiB in a loop", "",
       "local s = string.rep('a b/', 262144)\n"
       "vemra.on('query', function() while true do vemra.url_encode(s) end end)"},
      {"storage_write of 9,000 elements in a loop", "",
       "local t = {} for i = 1, 9000 do t[i] = i end\n"
       "vemra.on('query', function() while true do vemra.storage_write('k', t) end end)"},
      {"clipboard_set in a loop", R"("clipboard")",
       "vemra.on('query', function() while true do vemra.clipboard_set('x') end end)"},
      {"fuzzy_filter of 20,000 x 4 KiB", "",
       "local s, c = string.rep('a', 4095) .. 'b', {} for i = 1, 20000 do c[i] = s end\n"
       "vemra.on('query', function() while true do vemra.fuzzy_filter(c, 'ab') end end)"},
      {"fuzzy_match of 512 KiB against 1 MiB", "",
       "local kib = string.rep('a', 1024) local q, t = string.rep(kib, 512), string.rep(kib, 1024)\n"
       "vemra.on('query', function() while true do vemra.fuzzy_match(t, q) end end)"},
      {"fuzzy_match of a 64 MiB text", "",
       "local t\n"
       "vemra.on('setup', function() local a = string.rep(string.rep('a', 1024), 16 * 1024) t = a .. a .. a .. a end)\n"
       "vemra.on('query', function() vemra.fuzzy_match(t, 'b') while true do end end)"},
  };
  std::atomic<long> posts{0};
  auto services = std::make_shared<PluginServices>();
  // Stands in for the post to the UI thread, which this test has none of.
  services->set_clipboard_text = [&posts](std::string_view) {
    ++posts;
    return Status();
  };
  for (const Case& c : cases) {
    env.add("bad", ",\"permissions\":[" + c.permissions + "]", c.lua);
    const PluginHost host = env.discover({}, nullptr, services);
    const ScriptPlugin& bad = plugin_named(host, "bad");
    ASSERT_TRUE(bad.vm) << c.name << ": " << bad.status_snapshot().last_error.value_or("");
    test::run_setup_handler(bad);
    const auto held = held_by_root_query(host, bad);
    std::printf("[host call] %s: state held %lld ms\n", c.name.c_str(), static_cast<long long>(held.count()));
    EXPECT_LE(held, kRootQueryBudget + kMargin) << c.name;
  }
  EXPECT_GT(posts.load(), 0);
}

// The fuzzy matcher a stopped fuzzy_filter leaves behind works: after a query past its budget
// inside the filter, and after one that a newer query superseded there.
TEST(HostileHostCallTest, FuzzyMatchWorksAfterAQueryStoppedInsideFuzzyFilter) {
  PluginHostEnv env;
  env.add("bad", R"(,"commands":[{"id":"go","title":"Go","action_words":["hold"]}])", R"(
    local s, c = string.rep('a', 4095) .. 'b', {} for i = 1, 20000 do c[i] = s end
    vemra.on('query', function(text)
      if text == 'filter' then
        vemra.storage_write('running', {})
        while true do vemra.fuzzy_filter(c, 'ab') end
      end
      local ok, matched = pcall(vemra.fuzzy_match, 'firefox', 'ffx')
      local ok2, positions = pcall(vemra.fuzzy_filter, {'chrome', 'firefox'}, 'ffx')
      return {items = {{id = 'r', title = tostring(matched) .. ' ' .. tostring(ok2 and positions[1] or positions)}}}
    end))");
  const PluginHost host = env.discover();
  const ScriptPlugin& bad = plugin_named(host, "bad");
  ASSERT_TRUE(bad.vm) << bad.status_snapshot().last_error.value_or("");
  const std::filesystem::path running = plugin_storage_dir("bad") / "running.json";
  for (int round = 0; round < 3; ++round) {
    // Past the budget.
    held_by_root_query(host, bad, "filter");
    EXPECT_EQ(answer_of(host, "y"), "true 2") << round;

    // Superseded: the query names the command (750 ms), and a newer one begins while it filters.
    std::filesystem::remove(running);
    std::thread superseded([&] { query_all_plugins(host, engine::QueryContext("hold filter")); });
    ASSERT_TRUE(vemra::test::wait_until([&] { return std::filesystem::exists(running); }));
    query_all_plugins(host, engine::QueryContext("newer"));
    superseded.join();
    ASSERT_TRUE(vemra::test::wait_until([&] { return state_is_free(bad); }));
    EXPECT_EQ(answer_of(host, "y"), "true 2") << round;
  }
}

// When the plugin's call reached `set_up_done()`.
Clock::time_point set_up_end;

int mark_set_up_done(lua_State*) {
  set_up_end = Clock::now();
  return 0;
}

// A memory error inside a host function unwinds it: three url_encode calls whose answer passes
// the plugin's memory bound (most of it held already, from an earlier call) fail, and a
// string.rep loop after them in the same call is still stopped at the call's budget (the
// allocator still refuses growth once the interrupt is pending).
// Strings are built from 1 KiB pieces: string.rep copies its piece once per repetition.
TEST(HostileHostCallTest, OversizedUrlEncodeKeepsTheAllocatorRule) {
  PluginHostEnv env;
  env.add("bad", "", R"(
    kib = string.rep('\2', 1024)
    vemra.on('hold', function()
      errors = {}
      held = nil
      collectgarbage()  -- what a stopped round left
      held = {}
      for i = 1, 16 do held[i] = string.rep(kib, 15 * 1024) end
      for i = 17, 24 do held[i] = string.rep(kib, 1024) end
    end)
    vemra.on('fill', function()
      for i = 1, 3 do
        local ok, e = pcall(vemra.url_encode, string.rep(string.rep('\1', 1024), 2 * 1024))
        errors[i] = ok and 'encoded' or tostring(e)
      end
      held = nil
      collectgarbage()
      set_up_done()
      while true do local s = string.rep(kib, 16 * 1024 - 1) end
    end)
    vemra.on('errors', function() return errors end))");
  const PluginHost host = env.discover();
  const ScriptPlugin& bad = plugin_named(host, "bad");
  ASSERT_TRUE(bad.vm) << bad.status_snapshot().last_error.value_or("");
  auto guard = bad.vm->lock();
  ASSERT_TRUE(guard.ok());
  lua_register(guard->state(), "set_up_done", mark_set_up_done);
  // The memory errors come before the loop, inside the budget: on a machine too busy for them to
  // fit in it, the case runs again with a longer one.
  for (std::chrono::seconds budget = 4s;; budget *= 4) {
    const Result<std::string> hold = call_plugin_handler(guard->state(), "hold", json::Value(json::Value::Object()));
    ASSERT_TRUE(hold.ok()) << hold.error().chain();
    const auto started = Clock::now();
    set_up_end = Clock::time_point::max();
    const Result<std::string> reply = call_plugin_handler_within(
        guard->state(), budget, PluginInterrupt::ActionTimedOut, "fill", json::Value(json::Value::Object()));
    const auto took = since(started);
    std::printf("[host call] string.rep loop after the memory errors: call took %lld ms of a %lld s budget\n",
                static_cast<long long>(took.count()), static_cast<long long>(budget.count()));
    if (set_up_end - started >= budget && budget < 64s) continue;
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().message(), "plugin action timed out");
    EXPECT_LE(took, budget + kMargin);
    const Result<std::string> errors = call_plugin_handler(guard->state(), "errors", json::Value(json::Value::Object()));
    ASSERT_TRUE(errors.ok()) << errors.error().chain();
    EXPECT_EQ(*errors, R"(["not enough memory","not enough memory","not enough memory"])");
    break;
  }
}

// Plugins that each take all the memory they may stay together within the bound of all plugins,
// and a plugin of a normal size still runs beside them.
TEST(HostileHostCallTest, AllPluginsTogetherStayWithinTheirBound) {
  constexpr int kGreedy = 6;
  PluginHostEnv env;
  for (int i = 0; i < kGreedy; ++i) {
    env.add("greedy" + std::to_string(i), "", R"(
      hold = {}
      vemra.on('fill', function()
        local kib = string.rep('x', 1024)
        pcall(function() for i = 1, 16 do hold[i] = string.rep(kib, 16 * 1024 - 1) end end)
        return #hold
      end)
      vemra.on('query', function() return {items = {}} end))");
  }
  env.add("good", "", R"(
    vemra.on('query', function(q)
      local parts = {} for i = 1, 1000 do parts[i] = q .. i end
      return {items = {{id = 'g', title = 'good ' .. #table.concat(parts)}}}
    end))");
  const PluginHost host = env.discover();
  std::vector<int> pieces;
  for (int i = 0; i < kGreedy; ++i) {
    const ScriptPlugin& greedy = plugin_named(host, "greedy" + std::to_string(i));
    ASSERT_TRUE(greedy.vm) << greedy.status_snapshot().last_error.value_or("");
    pieces.push_back(std::stoi(call_unbounded(greedy, "fill")));
  }
  std::size_t together = 0;
  for (const ScriptPlugin& plugin : host.plugins) {
    auto guard = plugin.vm->lock();
    ASSERT_TRUE(guard.ok());
    together += guard->vm().memory_used();
  }
  std::printf("[host call] %d greedy plugins hold %zu MiB together\n", kGreedy, together >> 20);
  // The first is held by its own bound (pieces of 16 MiB, and string.rep's buffer beside the
  // newest); the last finds little or nothing left.
  EXPECT_GE(pieces.front(), 14);
  EXPECT_LT(pieces.back(), 14);
  EXPECT_LE(together, kAllPluginsMemoryLimit);
  EXPECT_EQ(answer_of_in_tries(host, "x"), "good 3893");
}

// Plugins that each keep to their floor, more of them than the bound of all plugins holds: the
// floor gives way at that bound, so together they stay within it however many there are, and a
// plugin refused there gets "not enough memory" in its own call and goes on.
TEST(HostileHostCallTest, ManyPluginsWithinTheirFloorsStayWithinTheBoundOfAll) {
  constexpr int kPlugins = 200;
  constexpr std::size_t kHeld = kPluginMemoryFloor - (std::size_t{1} << 19);  // just under the floor
  PluginHostEnv env;
  for (int i = 0; i < kPlugins; ++i) {
    env.add("floor" + std::to_string(100 + i), "", R"(
      vemra.on('fill', function()
        local ok, err = pcall(function() hold = string.rep('x', )" + std::to_string(kHeld) + R"() end)
        return {outcome = ok and 'filled' or err}
      end))");
  }
  // Set-up: every plugin must have started. On a busy machine the start window can close on some
  // of 200 starts, which is the start rule's business, not this case's: discover again.
  std::optional<PluginHost> started;
  for (int attempt = 0; attempt < 5; ++attempt) {
    started.reset();
    started.emplace(env.discover());
    if (std::all_of(started->plugins.begin(), started->plugins.end(),
                    [](const ScriptPlugin& p) { return p.vm != nullptr; }))
      break;
  }
  const PluginHost& host = *started;
  ASSERT_EQ(host.plugins.size(), static_cast<std::size_t>(kPlugins));
  int filled = 0;
  int refused = 0;
  for (const ScriptPlugin& plugin : host.plugins) {
    ASSERT_TRUE(plugin.vm) << plugin.manifest.id << ": " << plugin.status_snapshot().last_error.value_or("");
    const std::string reply = call_unbounded(plugin, "fill");
    if (reply == R"({"outcome":"filled"})") {
      ++filled;
    } else if (reply == R"({"outcome":"not enough memory"})") {
      ++refused;
    } else {
      ADD_FAILURE() << plugin.manifest.id << ": " << reply;
    }
  }
  std::size_t together = 0;
  for (const ScriptPlugin& plugin : host.plugins) {
    auto guard = plugin.vm->lock();
    ASSERT_TRUE(guard.ok());
    together += guard->vm().memory_used();
  }
  std::printf("[host call] %d plugins of %zu KiB: %d filled, %d refused, %zu MiB together\n", kPlugins, kHeld >> 10,
              filled, refused, together >> 20);
  EXPECT_LE(together, kAllPluginsMemoryLimit);
  EXPECT_GT(refused, 0);
  EXPECT_GT(filled, kPlugins / 2);  // most of the bound went to the floors that asked first
}

}  // namespace
}  // namespace vemra::plugin
