#include "plugin/host/plugin_query_p.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "plugin/host/fixtures/runtime/plugin_folder.h"
#include "support/temp_dir.h"
#include "support/threads.h"
#include "utils/json/leaf.h"

namespace vemra::plugin {
namespace {

using namespace std::chrono_literals;
using test::started_plugin;
using vemra::test::TempDir;

// Loops that never end on their own: only the hook can stop them.
constexpr const char* kEndless = R"(
  local stuck = coroutine.create(function() while true do end end)
  local wrapped = coroutine.wrap(function() while true do end end)
  vemra.on('query', function(q)
    if q == 'coroutine' then coroutine.resume(stuck) end
    if q == 'wrap' then wrapped() end
    if q == 'lift' then lift_deadline() end
    if q == 'catch' then pcall(function() while true do end end) end
    if looping then looping() end
    while true do end
  end))";

int lift_deadline(lua_State*) {
  clear_query_deadline();
  return 0;
}

// Set by the handlers of kEndless once they are about to loop.
std::atomic<bool> handler_looping{false};

int mark_looping(lua_State*) {
  handler_looping = true;
  return 0;
}

PluginQueryRequest request_with(const engine::QueryContext& run, std::optional<std::chrono::nanoseconds> timeout,
                                std::optional<std::string> command = std::nullopt) {
  PluginQueryRequest request;
  request.command_id = std::move(command);
  PluginQueryContext context;
  context.query = run;
  context.timeout = timeout;
  request.interrupt = context;
  return request;
}

std::string error_of(const Result<PluginQueryAnswer>& answer) { return answer.ok() ? "" : answer.error().message(); }

TEST(PluginQueryTest, EndlessHandlerStopsAtItsTimeLimitAndStaysUsable) {
  TempDir temp;
  ScriptPlugin plugin = started_plugin(temp, "p", kEndless);
  const engine::QueryContext run("loop");
  // Coroutines made before the query are stopped too.
  for (const char* query : {"loop", "catch", "coroutine", "wrap"}) {
    auto answer = run_plugin_query(plugin, query, "en", request_with(run, 150ms));
    ASSERT_TRUE(answer.ok()) << query << ": " << answer.error().chain();
    EXPECT_EQ(answer->outcome, engine::QueryOutcome::TimedOut) << query;
    EXPECT_TRUE(answer->results.empty());
  }
  // The thread's context is gone once the call returns.
  EXPECT_EQ(check_plugin_query_interrupt(), std::nullopt);
}

TEST(PluginQueryTest, ANewerTextCancelsARunningHandlerEvenWithoutADeadline) {
  TempDir temp;
  ScriptPlugin plugin = started_plugin(temp, "p", kEndless);
  {
    auto guard = plugin.vm->lock();
    ASSERT_TRUE(guard.ok());
    lua_register(guard->state(), "lift_deadline", lift_deadline);
    lua_register(guard->state(), "looping", mark_looping);
  }
  struct Case {
    const char* query;
    std::optional<std::chrono::nanoseconds> timeout;
  };
  // "lift" lifts a 1 ms limit at once; only the invalidated context can end it then.
  const std::vector<Case> cases = {{"loop", std::nullopt}, {"lift", 1ms}};
  for (const Case& c : cases) {
    handler_looping = false;
    const engine::QueryContext run(c.query);
    std::thread newer_text([run] {
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (!handler_looping && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      run.invalidate();
    });
    auto answer = run_plugin_query(plugin, c.query, "en", request_with(run, c.timeout, "cmd"));
    newer_text.join();
    ASSERT_TRUE(answer.ok()) << c.query << ": " << answer.error().chain();
    EXPECT_TRUE(handler_looping) << c.query;
    EXPECT_EQ(answer->outcome, engine::QueryOutcome::Cancelled) << c.query;
    EXPECT_TRUE(answer->results.empty());
  }
}

TEST(PluginQueryTest, InterruptChecksValidityFirstAndRestoresTheSlot) {
  const engine::QueryContext run("q");
  PluginQueryContext context;
  context.query = run;
  context.timeout = 0ns;
  context.started = std::chrono::steady_clock::now();
  EXPECT_EQ(check_plugin_query_interrupt(), std::nullopt);
  {
    ScopedQueryContext outer(context);
    EXPECT_EQ(check_plugin_query_interrupt(), PluginInterrupt::QueryTimedOut);
    {
      PluginQueryContext inner = context;
      inner.timeout.reset();
      ScopedQueryContext scope(inner);
      EXPECT_EQ(check_plugin_query_interrupt(), std::nullopt);
      EXPECT_EQ(scope.interrupted(), std::nullopt);
    }
    EXPECT_EQ(check_plugin_query_interrupt(), PluginInterrupt::QueryTimedOut);
    run.invalidate();
    EXPECT_EQ(check_plugin_query_interrupt(), PluginInterrupt::Cancelled);
    // The first interrupt found is the one the call ended with.
    EXPECT_EQ(outer.interrupted(), PluginInterrupt::QueryTimedOut);
    // Another thread has a slot of its own.
    std::async(std::launch::async, [] { EXPECT_EQ(check_plugin_query_interrupt(), std::nullopt); }).get();
  }
  EXPECT_EQ(check_plugin_query_interrupt(), std::nullopt);
  {
    PluginQueryContext valid;
    valid.query = engine::QueryContext("q");
    valid.timeout = 0ns;
    valid.started = std::chrono::steady_clock::now();
    ScopedQueryContext scope(valid);
    clear_query_deadline();
    EXPECT_EQ(check_plugin_query_interrupt(), std::nullopt);
  }
}

TEST(PluginQueryTest, InterruptsRaiseTheirOwnTexts) {
  EXPECT_EQ(interrupt_message(PluginInterrupt::Cancelled), "plugin query cancelled");
  EXPECT_EQ(interrupt_message(PluginInterrupt::QueryTimedOut), "plugin query timed out");
  EXPECT_EQ(interrupt_message(PluginInterrupt::StartTimedOut), "plugin initialization timed out");
}

TEST(PluginQueryTest, BusyStateIsSkippedWithoutACommandAndAwaitedWithOne) {
  TempDir temp;
  ScriptPlugin plugin = started_plugin(temp, "p", R"(
    vemra.on('query', function(q, ctx) return {request_id = ctx.request_id, items = {{id = 'x', title = q}}} end))");
  const engine::QueryContext run("q");
  auto guard = plugin.vm->lock();
  ASSERT_TRUE(guard.ok());
  auto skipped = run_plugin_query(plugin, "root", "en", request_with(run, 150ms));
  ASSERT_TRUE(skipped.ok()) << skipped.error().chain();
  EXPECT_TRUE(skipped->results.empty());

  std::atomic<vemra::test::KernelThreadId> waiter{0};
  auto waiting = std::async(std::launch::async, [&] {
    waiter = vemra::test::kernel_thread_id();
    return run_plugin_query(plugin, "named", "en", request_with(run, 750ms, "cmd"));
  });
  // Blocked on the busy state, and with no answer while it lasts.
  ASSERT_TRUE(vemra::test::wait_until([&] { return waiter.load() != 0; }));
  vemra::test::wait_until_sleeping(waiter.load());
  EXPECT_EQ(waiting.wait_for(0ms), std::future_status::timeout);
  { auto release = std::move(*guard); }
  auto results = waiting.get();
  ASSERT_TRUE(results.ok()) << results.error().chain();
  ASSERT_EQ(results->results.size(), 1u);
  EXPECT_EQ(results->results[0].id, "plugin:p:x");
  EXPECT_EQ(results->results[0].title, "named");
}

TEST(PluginQueryTest, FailuresOfTheStateAndTheReplyAreErrors) {
  TempDir temp;
  ScriptPlugin plugin = started_plugin(temp, "p", R"(
    vemra.on('query', function(q, ctx)
      if q == 'mismatch' then return {request_id = 'query-0', items = {}} end
      if q == 'error' then return {request_id = ctx.request_id, error = {code = 'E42', message = 'no luck'}} end
      if q == 'not items' then return {items = 5} end
      if q == 'lua' then error('handler broke') end
      return {items = {{id = 'a', title = 'A'}, {id = 'b', title = 'B'}, {id = 'c', title = 'C'}}}
    end))");
  const engine::QueryContext run("q");
  struct Case {
    const char* query;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {"mismatch", "plugin response request_id mismatch: expected query-"},
      {"error", "plugin error [E42]: no luck"},
      {"not items", "decode plugin response payload"},
      {"lua", "handler broke"},
  };
  for (const Case& c : cases) {
    auto results = run_plugin_query(plugin, c.query, "en", request_with(run, 750ms, "cmd"));
    EXPECT_NE(error_of(results).find(c.error_part), std::string::npos) << c.query << ": " << error_of(results);
  }
  auto request = request_with(run, 750ms, "cmd");
  request.limit = 2;
  auto results = run_plugin_query(plugin, "ok", "en", request);
  ASSERT_TRUE(results.ok()) << results.error().chain();
  EXPECT_EQ(results->results.size(), 2u);

  ScriptPlugin without_state;
  EXPECT_EQ(error_of(run_plugin_query(without_state, "q", "en", request)), "plugin is not initialized");

  try {
    auto guard = plugin.vm->lock();
    ASSERT_TRUE(guard.ok());
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(error_of(run_plugin_query(plugin, "ok", "en", request)), "plugin VM lock poisoned");
  request.command_id.reset();
  EXPECT_EQ(error_of(run_plugin_query(plugin, "ok", "en", request)), "plugin VM lock poisoned");
}

TEST(PluginQueryTest, RequestCarriesTheQueryThePluginAndTheSession) {
  ScriptPlugin plugin;
  plugin.manifest = test::manifest_of("p", R"(,"api_version":3,"default_locale":"de")");
  plugin.preferences->set({{"unit", json::Value("C")}});
  PluginQueryRequest request;
  request.search_history = {{"old", "plugin:p:1"}};
  SearchEngineSession session;
  session.state = {{"page", "2"}};
  request.session = session;
  request.offset = 10;
  request.limit = 256;
  const json::Value value = plugin_query_request_value(plugin, "query-9", "text", "en", request);
  EXPECT_EQ(value, *json::parse_text(R"({"method":"query","request_id":"query-9","query":"text","command_id":null,
      "api_version":3,"locale":"en","fallback_locale":"de","preferences":{"unit":"C"},"session":{"page":"2"},
      "search_history":[{"query":"old","result_id":"plugin:p:1"}],"offset":10,"limit":256})"));
}

TEST(PluginQueryTest, StatisticsRecordDurationCountAndLimitHits) {
  ScriptPlugin plugin;
  struct Case {
    std::chrono::nanoseconds elapsed;
    std::uint64_t count;
    std::uint64_t limit;
    std::uint64_t ms;
    std::uint64_t hits;
  };
  const std::vector<Case> cases = {
      {1'999'900'000ns, 5, 128, 1999, 0},
      {0ns, 127, 128, 0, 0},
      {2ms, 128, 128, 2, 1},
      {1s, 0, 0, 1000, 2},
  };
  for (const Case& c : cases) {
    record_plugin_query_stats(plugin, c.elapsed, c.count, c.limit);
    const PluginStatus status = plugin.status_snapshot();
    EXPECT_EQ(status.last_query_ms, c.ms);
    EXPECT_EQ(status.last_result_count, c.count);
    EXPECT_EQ(status.limit_hits, c.hits);
  }
}

}  // namespace
}  // namespace vemra::plugin
