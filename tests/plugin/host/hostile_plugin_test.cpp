// Plugins written to hold the launcher, each installed beside a good one: the launcher's wait
// for them ends within their budget (plus a margin for a loaded machine), the good plugin still
// answers, and where the plugin's own code can be stopped its state is free again soon after.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/query_engine.h"
#include "plugin/host/fixtures/results/plugin_host_env.h"
#include "plugin/host/plugin_actions.h"
#include "plugin/host/plugin_detail_provider.h"
#include "plugin/host/plugin_pool_p.h"
#include "plugin/host/plugin_provider.h"
#include "plugin/host/plugin_vm.h"
#include "plugin/host/query_interrupt_p.h"
#include "plugin/host/root_query_p.h"
#include "support/wait.h"
#include "utils/utf8.h"

namespace vemra::plugin {
namespace {

using namespace std::chrono_literals;
using test::PluginHostEnv;
using test::plugin_named;
using test::since;
using test::state_is_free;
using Clock = std::chrono::steady_clock;

constexpr auto kMargin = test::kLoadedMachineMargin;

constexpr const char* kGood = R"(
  vemra.on('query', function(q) return {items = {{id = 'g', title = 'good ' .. q}}} end))";

constexpr const char* kSpin = "local function spin() while true do end end\n";

struct HostileCase {
  std::string name;
  std::string lua;  // the plugin's main.lua
  bool stoppable = true;  // false: C code no interrupt reaches; the launcher just does not wait
};

// Never ends: Lua's pattern matcher backtracks through the nested `.-` in C, where the hook does
// not run.
constexpr const char* kNestedPattern = "local subject = string.rep('a', 200000)\n";

// Root-query handlers whose work a single instruction starts.
const std::vector<HostileCase> kHostileQueries = {
    {"finaliser through a host array's metatable", std::string(kSpin) + R"(
      vemra.on('query', function(q, ctx)
        pcall(function() getmetatable(ctx.search_history).__gc = spin end)
        pcall(setmetatable, ctx.search_history, {__gc = spin})
        vemra.storage_write('a', {1, 2})
        while true do local a = vemra.storage_read('a') end
      end))"},
    {"finaliser through setmetatable", std::string(kSpin) + R"(
      local mt = {}
      vemra.on('query', function()
        local kept = setmetatable({}, mt)
        mt.__gc = spin
        while true do pcall(setmetatable, {}, mt) pcall(setmetatable, {}, {__gc = true}) end
      end))"},
    {"16 MiB string.rep loop",
     "vemra.on('query', function() while true do local s = string.rep('x', 16 * 1024 * 1024) end end)"},
    {"16 MiB string.rep loop that catches",
     "vemra.on('query', function() while true do pcall(string.rep, 'x', 16 * 1024 * 1024) end end)"},
    {"table.concat loop", R"(
      local parts = {}
      vemra.on('setup', function() for i = 1, 50000 do parts[i] = string.rep('y', 200) end end)
      vemra.on('query', function() while true do pcall(table.concat, parts) end end))"},
    {"full collections over a big heap", R"(
      heap = {}
      vemra.on('setup', function()
        local started, i = os.clock(), 0
        while os.clock() - started < 0.15 do i = i + 1 heap[i] = {i} end
      end)
      vemra.on('query', function() while true do pcall(collectgarbage) collectgarbage('collect') end end))"},
    {"os.date with a huge format", R"(
      local format = string.rep('%c', 100000)
      vemra.on('query', function() while true do pcall(os.date, format) end end))"},
    {"nested .- in string.find", std::string(kNestedPattern) +
         "vemra.on('query', function() return string.find(subject, '.-.-.-.-b') end)", false},
    {"nested .- in string.gsub", std::string(kNestedPattern) +
         "vemra.on('query', function() return string.gsub(subject, '.-.-.-.-b', '') end)", false},
};

TEST(HostilePluginTest, RootQueryIsNotHeldByWorkOneInstructionStarts) {
  for (const HostileCase& c : kHostileQueries) {
    PluginHostEnv env;
    env.add("bad", "", c.lua);
    env.add("good", "", kGood);
    const PluginHost host = env.discover();
    const ScriptPlugin& bad = plugin_named(host, "bad");
    ASSERT_TRUE(bad.vm) << c.name << ": " << bad.status_snapshot().last_error.value_or("");
    test::run_setup_handler(bad);

    const auto started = Clock::now();
    const engine::ProviderAnswer answer = query_all_plugins(host, engine::QueryContext("x"));
    const auto took = since(started);
    std::printf("[hostile] %s: root query %lld ms\n", c.name.c_str(), static_cast<long long>(took.count()));
    EXPECT_LE(took, kRootQueryBudget + kMargin) << c.name;
    ASSERT_EQ(answer.items.size(), 1u) << c.name;
    EXPECT_EQ(answer.items[0].result->title, "good x") << c.name;
    if (c.stoppable) {
      EXPECT_TRUE(vemra::test::wait_until([&] { return state_is_free(bad); })) << c.name;
    } else {
      // Left busy: later root queries skip it at once, and the good plugin still answers.
      const auto again = Clock::now();
      EXPECT_EQ(query_all_plugins(host, engine::QueryContext("y")).items.size(), 1u) << c.name;
      EXPECT_LE(since(again), kRootQueryBudget + kMargin) << c.name;
    }
  }
}

// A handler that catches the memory error of an allocation refused past its budget runs no
// instruction after it: otherwise every allocation of up to 10,000 more instructions would be
// refused after an emergency collection over the whole heap, and with many objects in it that
// held the state for seconds. Counted, not timed: `failed` is how many refused calls the handler
// got to see.
TEST(HostilePluginTest, AHandlerThatCatchesARefusedAllocationStopsAtOnce) {
  struct Case {
    std::string name;
    std::string work;  // defines work(), which allocates
  };
  const std::vector<Case> cases = {
      {"table.concat of 50,000 small strings",
       "local parts = {}\n"
       "vemra.on('setup', function() for i = 1, 50000 do parts[i] = string.rep('y', 200) end end)\n"
       "local function work() return table.concat(parts) end"},
      // From 1 KiB pieces: string.rep copies its piece once per repetition, in C.
      {"string.rep of 16 MiB",
       "local kib = string.rep('x', 1024)\nlocal function work() return string.rep(kib, 16 * 1024) end"},
  };
  for (const Case& c : cases) {
    PluginHostEnv env;
    env.add("bad", "", c.work + R"(
      failed = 0
      vemra.on('query', function()
        while true do
          local ok = pcall(work)
          if not ok then failed = failed + 1 end
        end
      end)
      vemra.on('failed', function() return {failed} end))");
    const PluginHost host = env.discover();
    const ScriptPlugin& bad = plugin_named(host, "bad");
    ASSERT_TRUE(bad.vm) << c.name << ": " << bad.status_snapshot().last_error.value_or("");
    test::run_setup_handler(bad);

    const auto started = Clock::now();
    query_all_plugins(host, engine::QueryContext("x"));
    ASSERT_TRUE(vemra::test::wait_until([&] { return state_is_free(bad); })) << c.name;
    const auto held = since(started);
    std::printf("[hostile] %s: state held %lld ms\n", c.name.c_str(), static_cast<long long>(held.count()));
    EXPECT_LE(held, kRootQueryBudget + kMargin) << c.name;
    auto guard = bad.vm->lock();
    ASSERT_TRUE(guard.ok());
    const Result<std::string> failed = call_plugin_handler(guard->state(), "failed", json::Value(json::Value::Object()));
    ASSERT_TRUE(failed.ok()) << c.name << ": " << failed.error().chain();
    EXPECT_EQ(*failed, "[0]") << c.name;
  }
}

SearchEngineSession session_of(const std::string& plugin, const std::string& command) {
  SearchEngineSession session;
  session.id = "plugin:" + plugin + ":" + command;
  return session;
}

std::unique_ptr<engine::QueryEngine> engine_with(const PluginHost& host) {
  engine::QueryEngineParts parts;
  parts.plugins = std::make_unique<PluginSearchProvider>(host);
  return engine::create_query_engine({}, std::move(parts));
}

// A plugin "bad" beside the good one, discovered, with a real query engine over them.
struct BadBesideGood {
  PluginHostEnv env;
  PluginHost host;
  std::unique_ptr<engine::QueryEngine> engine;

  explicit BadBesideGood(const std::string& lua, const std::string& extra = "") {
    env.add("bad", extra, lua);
    env.add("good", "", kGood);
    host = env.discover();
    engine = engine_with(host);
  }
};

// The plugin writes storage key "running" and then never returns from the handler.
std::string handler_that_holds(const std::string& event, const std::string& body) {
  return std::string(kNestedPattern) + "vemra.on('" + event + "', function() vemra.storage_write('running', {}) " + body +
         " end)";
}

bool handler_running(const std::string& plugin_id) {
  return std::filesystem::exists(plugin_storage_dir(plugin_id) / "running.json");
}

constexpr const char* kCommands = R"(,"commands":[{"id":"go","title":"Go","action_words":["hold"]}])";

// A session call whose handler never returns holds neither that call past the engine's query
// budget nor, meanwhile, a plain search.
TEST(HostilePluginTest, SessionHandlersThatNeverReturnHoldNoSearch) {
  struct Case {
    std::string name;
    std::string lua;
    std::function<void(engine::QueryEngine&)> call;
  };
  const SearchEngineSession session = session_of("bad", "go");
  const std::vector<Case> cases = {
      {"looping empty_state", handler_that_holds("empty_state", "while true do pcall(error) end"),
       [&](engine::QueryEngine& e) { EXPECT_FALSE(e.empty_state_row(session, "x")); }},
      {"empty_state stuck in C", handler_that_holds("empty_state", "string.find(subject, '.-.-.-.-b')"),
       [&](engine::QueryEngine& e) { EXPECT_FALSE(e.empty_state_row(session, "x")); }},
      {"looping search_engine_icon", handler_that_holds("search_engine_icon", "while true do end"),
       [&](engine::QueryEngine& e) {
         auto entry = e.engine_entry(session);
         ASSERT_TRUE(entry);
         EXPECT_FALSE(entry->icon);
       }},
      {"search_engine_icon stuck in C", handler_that_holds("search_engine_icon", "string.find(subject, '.-.-.-.-b')"),
       [&](engine::QueryEngine& e) { EXPECT_TRUE(e.engine_entry(session)); }},
      {"session query stuck in C", handler_that_holds("query", "string.find(subject, '.-.-.-.-b')"),
       [&](engine::QueryEngine& e) { EXPECT_TRUE(e.execute_search(engine::QueryContext("x", session), engine::ResultLimit::All).empty()); }},
  };
  for (const Case& c : cases) {
    BadBesideGood plugins(c.lua, kCommands);
    auto& engine = plugins.engine;

    // Timed inside the call: the handler's own storage write may take long on a loaded disk.
    auto call = std::async(std::launch::async, [&] {
      const auto started = Clock::now();
      c.call(*engine);
      return since(started);
    });
    ASSERT_TRUE(vemra::test::wait_until([] { return handler_running("bad"); })) << c.name;
    // While the handler runs, a plain search answers with the good plugin's row.
    const std::vector<SearchResult> plain = engine->execute_search(engine::QueryContext("x"), engine::ResultLimit::All);
    ASSERT_EQ(plain.size(), 1u) << c.name;
    EXPECT_EQ(plain[0].title, "good x") << c.name;
    ASSERT_EQ(call.wait_for(kEngineQueryBudget + kMargin), std::future_status::ready) << c.name;
    const auto took = call.get();
    std::printf("[hostile] %s: %lld ms\n", c.name.c_str(), static_cast<long long>(took.count()));
    EXPECT_LE(took, kEngineQueryBudget + kMargin) << c.name;
    std::filesystem::remove(plugin_storage_dir("bad") / "running.json");
  }
}

SearchResult plugin_result(const std::string& plugin_id) {
  SearchResult r;
  r.id = "plugin:" + plugin_id + ":item";
  r.actions.push_back(Action{Action::Plugin{plugin_id, "go", std::nullopt}});
  return r;
}

// An action or detail handler that never returns: the caller gets the failure past its budget, a
// second request is refused meanwhile instead of queueing, and a session search with the
// plugin's command word does not wait for it.
TEST(HostilePluginTest, ActionAndDetailHandlersThatNeverReturnTimeOut) {
  struct Case {
    std::string name;
    std::string lua;
    std::function<Result<std::string>(const PluginHost&)> call;
    std::string timeout_message;
  };
  auto execute = [](const PluginHost& host) -> Result<std::string> {
    VEMRA_TRY(execute_plugin_action(host, plugin_result("bad"), "go"));
    return std::string("answered");
  };
  auto detail = [](const PluginHost& host) -> Result<std::string> {
    VEMRA_TRY(load_plugin_detail(host, plugin_result("bad"), "en"));
    return std::string("answered");
  };
  const std::vector<Case> cases = {
      {"looping execute", handler_that_holds("execute", "while true do pcall(error) end"), execute,
       "plugin action timed out"},
      {"execute stuck in C", handler_that_holds("execute", "string.find(subject, '.-.-.-.-b')"), execute,
       "plugin action timed out"},
      {"looping detail", handler_that_holds("detail", "while true do pcall(error) end"), detail,
       "plugin detail timed out"},
  };
  for (const Case& c : cases) {
    BadBesideGood plugins(c.lua, kCommands);
    const PluginHost& host = plugins.host;
    auto& engine = plugins.engine;

    const auto started = Clock::now();
    auto first = std::async(std::launch::async, [&] { return c.call(host); });
    ASSERT_TRUE(vemra::test::wait_until([] { return handler_running("bad"); })) << c.name;

    const auto second_started = Clock::now();
    Result<std::string> second = c.call(host);
    ASSERT_FALSE(second.ok()) << c.name;
    EXPECT_EQ(second.error().message(), kPluginBusyMessage) << c.name;
    EXPECT_LE(since(second_started), kBusyStateWait + kMargin) << c.name;

    const auto search_started = Clock::now();
    EXPECT_TRUE(engine->execute_search(engine::QueryContext("x", session_of("bad", "go")), engine::ResultLimit::All)
                    .empty());
    EXPECT_LE(since(search_started), kEngineQueryBudget + kMargin) << c.name;

    ASSERT_EQ(first.wait_for(kPluginActionBudget + kMargin), std::future_status::ready) << c.name;
    Result<std::string> answer = first.get();
    const auto took = since(started);
    std::printf("[hostile] %s: %lld ms\n", c.name.c_str(), static_cast<long long>(took.count()));
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error().message(), c.timeout_message) << c.name;
    EXPECT_LE(took, kPluginActionBudget + kMargin) << c.name;
    std::filesystem::remove(plugin_storage_dir("bad") / "running.json");
  }
}

// A chunk that never returns, in Lua or in C, leaves the plugin listed as failed after its start
// deadline; the other plugins start and answer.
TEST(HostilePluginTest, DiscoveryDoesNotWaitForAStartThatNeverReturns) {
  const std::vector<HostileCase> cases = {
      {"looping chunk", "while true do pcall(error) end"},
      {"chunk stuck in C", std::string(kNestedPattern) + "string.find(subject, '.-.-.-.-b')", false},
  };
  for (const HostileCase& c : cases) {
    PluginHostEnv env;
    env.add("bad", "", c.lua);
    env.add("good", "", kGood);
    const auto started = Clock::now();
    const PluginHost host = env.discover();
    const auto took = since(started);
    std::printf("[hostile] %s: discovery %lld ms\n", c.name.c_str(), static_cast<long long>(took.count()));
    EXPECT_LE(took, kPluginStartWindow + kMargin) << c.name;
    ASSERT_EQ(host.plugins.size(), 2u) << c.name;
    const PluginStatus status = plugin_named(host, "bad").status_snapshot();
    EXPECT_EQ(status.state, PluginState::Error) << c.name;
    EXPECT_EQ(status.last_error, "plugin initialization timed out") << c.name;
    EXPECT_FALSE(plugin_named(host, "bad").vm) << c.name;
    EXPECT_EQ(query_all_plugins(host, engine::QueryContext("x")).items.size(), 1u) << c.name;
  }
}

// 16 plugins stuck in C beside a good one, then 200 keystrokes: a stuck plugin gets no new call
// while its last one runs, so it holds one thread, and the good plugin answers every keystroke.
TEST(HostilePluginTest, AGoodPluginAnswersEveryKeystrokeBesideStuckOnes) {
  constexpr int kStuck = 16;
  constexpr int kKeystrokes = 200;
  PluginHostEnv env;
  for (int i = 0; i < kStuck; ++i) {
    env.add("stuck-" + std::to_string(10 + i), "",
            std::string(kNestedPattern) + "vemra.on('query', function() return string.find(subject, '.-.-.-.-b') end)");
  }
  env.add("zz-good", "", kGood);  // asked last
  const PluginHost host = env.discover();
  ASSERT_EQ(host.plugins.size(), static_cast<std::size_t>(kStuck + 1));

  // Queries until every stuck plugin's state is held (a call that had not begun when its query
  // gave up was withdrawn).
  ASSERT_TRUE(vemra::test::wait_until([&] {
    query_all_plugins(host, engine::QueryContext("first"));
    return std::none_of(host.plugins.begin(), host.plugins.end() - 1, state_is_free);
  }));
  PluginQueryPool& pool = build_plugin_query_pool();
  const std::size_t threads_before = pool.live_threads();
  std::size_t most_threads = threads_before;
  int answered = 0;
  std::vector<long long> took;
  std::optional<engine::QueryContext> previous;
  for (int k = 0; k < kKeystrokes; ++k) {
    const engine::QueryContext context("k" + std::to_string(k));
    if (previous) previous->invalidate();
    previous = context;
    const auto started = Clock::now();
    const engine::ProviderAnswer answer = query_all_plugins(host, context);
    took.push_back(since(started).count());
    if (answer.items.size() == 1 && answer.items[0].result->title == "good " + context.text()) {
      ++answered;
    } else {
      std::printf("[hostile] keystroke %d unanswered after %lld ms\n", k, took.back());
    }
    most_threads = std::max(most_threads, pool.live_threads());
  }
  std::sort(took.begin(), took.end());
  std::printf("[hostile] %d stuck: good answered %d of %d, threads %zu -> at most %zu, p95 %lld ms\n", kStuck, answered,
              kKeystrokes, threads_before, most_threads, took[took.size() * 95 / 100]);
  EXPECT_EQ(answered, kKeystrokes);
  EXPECT_LE(most_threads, threads_before + 1);
}

// The keystrokes of a plugin session: its query, empty state and engine icon share one session
// budget, so a plugin that uses up the budget in its query is not asked for the other two.
TEST(HostilePluginTest, APluginSessionKeystrokeCostsOneBudget) {
  // Handlers mark in the plugin's own memory that they were asked (a file write would make the
  // keystroke's cost depend on the disk); a later "report" query reads the marks back.
  auto marking = [](const std::string& event, const std::string& body) {
    return "vemra.on('" + event + "', function() asked." + event + " = true " + body + " end)\n";
  };
  auto plugin = [](const std::string& query_body, const std::string& handlers) {
    return "asked = {}\n"
           "vemra.on('query', function(q)\n"
           "  if q == 'report' then\n"
           "    local names = {}\n"
           "    for name in pairs(asked) do names[#names + 1] = name end\n"
           "    table.sort(names)\n"
           "    return {items = {{id = 'report', title = 'report asked:' .. table.concat(names, ',')}}}\n"
           "  end\n"
           "  asked.query = true " + query_body + "\n"
           "end)\n" + handlers;
  };
  const std::string spin = "while true do end";
  const std::string quick = "return {items = {}}";
  const std::string icon = "return {icon = {type = 'named', id = 'star'}}";
  struct Case {
    std::string name;
    std::string lua;
    std::string asked;
  };
  const std::vector<Case> cases = {
      {"query at its budget", plugin(spin, marking("empty_state", spin) + marking("search_engine_icon", spin)),
       "asked:query"},
      {"empty state at the budget", plugin(quick, marking("empty_state", spin) + marking("search_engine_icon", spin)),
       "asked:empty_state,query"},
      {"icon at the budget",
       plugin(quick, marking("empty_state", "return {title = 'none'}") + marking("search_engine_icon", spin)),
       "asked:empty_state,query,search_engine_icon"},
      {"all quick", plugin(quick, marking("empty_state", "return {title = 'none'}") + marking("search_engine_icon", icon)),
       "asked:empty_state,query,search_engine_icon"},
  };
  const SearchEngineSession session = session_of("bad", "go");
  for (const Case& c : cases) {
    BadBesideGood plugins(c.lua, kCommands);
    // As the launcher answers one keystroke of a session.
    const auto started = Clock::now();
    const engine::QueryContext context("x", session);
    EXPECT_TRUE(plugins.engine->execute_search(context, engine::ResultLimit::All).empty()) << c.name;
    const std::optional<SearchResult> empty = plugins.engine->empty_state_row(session, "x");
    const std::optional<SearchResult> entry = plugins.engine->engine_entry(session);
    const auto took = since(started);
    std::printf("[hostile] session keystroke, %s: %lld ms\n", c.name.c_str(), static_cast<long long>(took.count()));
    EXPECT_LE(took, kEngineQueryBudget + kMargin) << c.name;
    ASSERT_TRUE(entry) << c.name;
    EXPECT_EQ(entry->icon.has_value(), c.name == "all quick") << c.name;
    EXPECT_EQ(empty.has_value(), c.name == "icon at the budget" || c.name == "all quick") << c.name;
    // The report waits for the state, which a stopped handler frees once it unwinds.
    std::string report;
    EXPECT_TRUE(vemra::test::wait_until([&] {
      const engine::QueryContext ask("report", session);
      for (const SearchResult& row : plugins.engine->execute_search(ask, engine::ResultLimit::All)) {
        if (row.title.rfind("report ", 0) == 0) report = row.title.substr(7);
      }
      return !report.empty();
    })) << c.name;
    EXPECT_EQ(report, c.asked) << c.name;
  }
}

// Looking up the empty-state or engine-icon handler runs the plugin's own code when its globals
// have an __index: the lookup is stopped at the budget too, and the session answers again.
TEST(HostilePluginTest, AHandlerLookupThatLoopsIsStoppedAtTheBudget) {
  struct Case {
    std::string name;
    std::string handler;
    std::function<void(engine::QueryEngine&, const SearchEngineSession&)> call;
  };
  const std::vector<Case> cases = {
      {"empty_state", "__vemra_empty_state",
       [](engine::QueryEngine& e, const SearchEngineSession& s) { EXPECT_FALSE(e.empty_state_row(s, "x")); }},
      {"search_engine_icon", "__vemra_search_engine_icon",
       [](engine::QueryEngine& e, const SearchEngineSession& s) {
         const auto entry = e.engine_entry(s);
         ASSERT_TRUE(entry);
         EXPECT_FALSE(entry->icon);
       }},
  };
  const SearchEngineSession session = session_of("bad", "go");
  for (const Case& c : cases) {
    BadBesideGood plugins(R"(
      vemra.on('query', function(q) return {items = {{id = 'r', title = 'bad ' .. q}}} end)
      setmetatable(_G, {__index = function(_, key)
        if key == ')" + c.handler + R"(' then while true do end end
      end}))",
                          kCommands);
    const ScriptPlugin& bad = plugin_named(plugins.host, "bad");
    ASSERT_TRUE(bad.vm) << c.name << ": " << bad.status_snapshot().last_error.value_or("");
    const auto started = Clock::now();
    c.call(*plugins.engine, session);
    EXPECT_LE(since(started), kEngineQueryBudget + kMargin) << c.name;
    EXPECT_TRUE(vemra::test::wait_until([&] { return state_is_free(bad); })) << c.name;
    const std::vector<SearchResult> rows =
        plugins.engine->execute_search(engine::QueryContext("y", session), engine::ResultLimit::All);
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0].title, "bad y") << c.name;
  }
}

// A plugin that raises a 96 MiB error on every query: its status and the error stream keep no
// more of it than the bound of a plugin's message, marked as cut.
TEST(HostilePluginTest, AHugeErrorMessageIsKeptOnlyUpToTheBound) {
  PluginHostEnv env;
  env.add("loud", "", R"(
    local huge
    vemra.on('build', function()
      local piece = string.rep('e', 16 * 1024 * 1024)
      huge = piece .. piece .. piece .. piece .. piece .. piece
    end)
    vemra.on('query', function() error(huge, 0) end))");
  env.add("good", "", kGood);
  const PluginHost host = env.discover();
  const ScriptPlugin& loud = plugin_named(host, "loud");
  ASSERT_TRUE(loud.vm) << loud.status_snapshot().last_error.value_or("");
  {
    auto guard = loud.vm->lock();
    ASSERT_TRUE(guard.ok());
    const auto built = call_plugin_handler(guard->state(), "build", json::Value(json::Value::Object()));
    ASSERT_TRUE(built.ok()) << built.error().chain();
  }
  constexpr int kKeystrokes = 10;
  int answered = 0;
  const std::string lines = test::stderr_of([&] {
    for (int k = 0; k < kKeystrokes; ++k) {
      const engine::ProviderAnswer answer = query_all_plugins(host, engine::QueryContext("k" + std::to_string(k)));
      if (answer.items.size() == 1) ++answered;
    }
  });
  EXPECT_EQ(answered, kKeystrokes);
  const PluginStatus status = loud.status_snapshot();
  EXPECT_EQ(status.state, PluginState::Error);
  EXPECT_EQ(status.error_count, static_cast<std::uint32_t>(kKeystrokes));
  ASSERT_TRUE(status.last_error);
  EXPECT_LE(status.last_error->size(), kPluginMessageBytes);
  EXPECT_EQ(*status.last_error, std::string(kPluginMessageBytes - kCutMark.size(), 'e') + std::string(kCutMark));
  std::size_t line_count = 0;
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = std::min(lines.find('\n', at), lines.size());
    EXPECT_LE(end - at, kPluginLineBytes);
    EXPECT_TRUE(lines.compare(at, 28, "[plugin:loud] query failed: ") == 0) << lines.substr(at, 80);
    ++line_count;
    at = end + 1;
  }
  EXPECT_EQ(line_count, static_cast<std::size_t>(kKeystrokes));
}

// At the program's end a caller waiting for a plugin stuck in C returns at once.
TEST(HostilePluginTest, ProgramEndReleasesCallersOfAPluginStuckInC) {
  PluginHostEnv env;
  env.add("bad", kCommands, handler_that_holds("execute", "string.find(subject, '.-.-.-.-b')"));
  const PluginHost host = env.discover();
  auto waiting = std::async(std::launch::async, [&] { return execute_plugin_action(host, plugin_result("bad"), "go"); });
  ASSERT_TRUE(vemra::test::wait_until([] { return handler_running("bad"); }));
  const auto stopped = Clock::now();
  stop_plugin_handlers(host);
  ASSERT_EQ(waiting.wait_for(kMargin), std::future_status::ready);
  const auto reply = waiting.get();
  EXPECT_LE(since(stopped), kMargin);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().message(), "plugin stopped: the program is ending");
}

}  // namespace
}  // namespace vemra::plugin
