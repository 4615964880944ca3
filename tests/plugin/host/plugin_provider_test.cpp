#include "plugin/host/plugin_provider.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/query_engine.h"
#include "plugin/host/fixtures/results/plugin_host_env.h"
#include "support/wait.h"

namespace vemra::plugin {
namespace {

using test::PluginHostEnv;
using test::plugin_named;
using test::state_is_free;
using test::stderr_of;

// Answers root queries with one row, engine queries with three rows from the request's offset
// that echo what the request carried; "fail" raises, "spin" never returns.
constexpr const char* kWeatherLua = R"(
  vemra.on('query', function(q, ctx)
    if q == 'fail' then error('boom') end
    if q == 'spin' then
      if looping then looping() end
      while true do end
    end
    if type(ctx.command_id) ~= 'string' then
      return {request_id = ctx.request_id, items = {{id = 'sun', title = 'Sunny ' .. q}}}
    end
    local items = {}
    local history = ctx.search_history[1] and ctx.search_history[1].query or '-'
    for i = 1, 3 do
      items[i] = {id = 'r' .. (ctx.offset + i),
                  title = 'Result ' .. q .. ' ' .. (ctx.offset + i),
                  subtitle = ctx.command_id .. '/' .. ctx.limit .. '/' .. (ctx.session.page or '-') .. '/' .. history}
    end
    return {request_id = ctx.request_id, items = items}
  end)
)";

constexpr const char* kWeatherManifest = R"(,"keywords":["sky"],"commands":[
  {"id":"now","title":"Weather","placeholder":"City","action_words":["weather","wt"],
   "icon":{"type":"named","id":"cmd"}},
  {"id":"blank","title":"  ","action_words":["wb"],"mode":"panel","icon":{"type":"named","id":"blank"}},
  {"id":"strict","title":"Strict","action_words":["ws"],"require_separator":true}],
  "engine":{"search_debounce_ms":5000}
)";

struct ProviderFixture {
  PluginHostEnv env;
  PluginHost host;

  explicit ProviderFixture(const std::string& weather_lua = kWeatherLua) {
    env.add("wx", kWeatherManifest, weather_lua);
    host = env.discover();
  }
  const ScriptPlugin& wx() const { return plugin_named(host, "wx"); }
};

SearchEngineSession session_of(std::string id) {
  SearchEngineSession s;
  s.id = std::move(id);
  return s;
}

// A real query engine whose plugins entry is the provider on the host.
std::unique_ptr<engine::QueryEngine> engine_with(const PluginHost& host) {
  engine::QueryEngineParts parts;
  parts.plugins = std::make_unique<PluginSearchProvider>(host);
  return engine::create_query_engine({}, std::move(parts));
}

std::vector<std::string> ids_of(const std::vector<SearchResult>& results) {
  std::vector<std::string> out;
  for (const SearchResult& r : results) out.push_back(r.id);
  return out;
}

TEST(PluginProviderTest, RootResultsComeThroughTheQueryEngine) {
  PluginHostEnv env;
  env.add("wx", kWeatherManifest, kWeatherLua);
  env.add("zz", "", R"(vemra.on('query', function(q) return {items = {{id = 'z', title = 'Sunset ' .. q}}} end))");
  auto engine = engine_with(env.discover());

  std::vector<std::string> ids = ids_of(engine->execute_search(engine::QueryContext("sun"), engine::ResultLimit::All));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"plugin:wx:sun", "plugin:zz:z"}));
}

TEST(PluginProviderTest, LanguageChangesReachPluginRequests) {
  PluginHostEnv env;
  env.add("lc", "", R"(vemra.on('query', function(q, ctx) return {items = {{id = 'l', title = 'Lang ' .. ctx.locale}}} end))");
  const PluginHost host = env.discover();
  engine::QueryEngineParts parts;
  parts.plugins = std::make_unique<PluginSearchProvider>(host);
  parts.set_plugin_locale = plugin_locale_setter(host);
  auto engine = engine::create_query_engine({}, std::move(parts));
  vemra::test::ScopedEnv lc_all("LC_ALL", "zh_CN.UTF-8");
  struct Case {
    std::string setting, title;
  };
  std::vector<Case> cases = {{"zh-CN", "Lang zh-CN"}, {"en", "Lang en"}};
#if !defined(_WIN32)
  // The system's language from the locale variables (Windows asks its user settings instead).
  cases.push_back({"system", "Lang zh-CN"});
#endif
  for (const Case& c : cases) {
    engine->set_engine_language(c.setting);
    const auto results = engine->execute_search(engine::QueryContext("lang"), engine::ResultLimit::All);
    ASSERT_EQ(results.size(), 1u) << c.setting;
    EXPECT_EQ(results[0].title, c.title);
  }
}

TEST(PluginProviderTest, SearchDropsTheSettingsOfRootResults) {
  ProviderFixture f;
  PluginSearchProvider provider(f.host);
  const std::vector<SearchResult> results = provider.search("rain");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].title, "Sunny rain");
  EXPECT_EQ(results[0].source, AppSource::custom("plugin:wx"));
  EXPECT_EQ(f.wx().status_snapshot().last_method, "query");
}

TEST(PluginProviderTest, TriggerWordsOpenSessions) {
  ProviderFixture f;
  struct Case {
    std::string text;
    std::optional<SearchEngineSession> expected;
  };
  auto session = [](std::string id, std::string title, std::string placeholder, std::string prefix,
                    std::string argument, SessionMode mode) {
    return SearchEngineSession{std::move(id), std::move(title), std::move(placeholder), std::move(prefix),
                               std::move(argument), mode, {}};
  };
  const std::vector<Case> cases = {
      {"Weather  berlin ", session("plugin:wx:now", "Weather", "City", "Weather ", "berlin ", SessionMode::Search)},
      {" \u3000wt", session("plugin:wx:now", "Weather", "City", "wt ", "", SessionMode::Search)},
      {"wb x", session("plugin:wx:blank", "wx", "wx", "wb ", "x", SessionMode::Panel)},
      {"ws ", session("plugin:wx:strict", "Strict", "Strict", "ws ", "", SessionMode::Search)},
      {"ws", std::nullopt},
      {"weatherx", std::nullopt},
      {"", std::nullopt},
  };
  PluginSearchProvider provider(f.host);
  for (const Case& c : cases) EXPECT_EQ(provider.match_search_engine(c.text), c.expected) << c.text;

  auto engine = engine_with(f.host);
  EXPECT_EQ(engine->recognize_search_engine("wt paris")->id, "plugin:wx:now");

  f.wx().enabled->store(false);
  EXPECT_EQ(provider.match_search_engine("weather x"), std::nullopt);
}

TEST(PluginProviderTest, EngineIdsNameTheFirstEnabledPluginsCommand) {
  PluginHostEnv env;
  env.add("wx", R"(,"commands":[{"id":""},{"id":"a:b"},{"id":"now"}])", "");
  env.add("wx", R"(,"commands":[{"id":"later"}])", "", 1);
  const PluginHost host = env.discover();
  struct Case {
    std::string id;
    std::optional<std::string> command;
  };
  const Case cases[] = {
      {"plugin:wx:", ""},     {"plugin:wx:a:b", "a:b"}, {"plugin:wx:now", "now"}, {"plugin:wx", std::nullopt},
      {"plugin:wx:later", std::nullopt}, {"plugin:", std::nullopt}, {"wx:now", std::nullopt},
  };
  for (const Case& c : cases) {
    auto found = find_plugin_for_engine(host, c.id);
    EXPECT_EQ(found ? std::optional<std::string>(found->command->id) : std::nullopt, c.command) << c.id;
  }
  // With the first one disabled the second answers.
  ASSERT_EQ(host.plugins.size(), 2u);
  host.plugins[0].enabled->store(false);
  ASSERT_TRUE(find_plugin_for_engine(host, "plugin:wx:later"));
  EXPECT_EQ(find_plugin_for_engine(host, "plugin:wx:later")->command->id, "later");
  EXPECT_FALSE(find_plugin_for_engine(host, "plugin:wx:now"));
}

TEST(PluginProviderTest, EngineQueriesPagesAndHistory) {
  ProviderFixture f;
  auto engine = engine_with(f.host);
  SearchEngineSession session = *engine->recognize_search_engine("weather ber");
  session.state = {{"page", "2"}};

  std::vector<std::string> ids =
      ids_of(engine->execute_search(engine::QueryContext("ber", session), engine::ResultLimit::All));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"plugin:wx:r1", "plugin:wx:r2", "plugin:wx:r3"}));

  const std::vector<SearchResult> page = engine->search_engine_page(engine::QueryContext("ber", session), 3);
  ASSERT_EQ(page.size(), 3u);
  EXPECT_EQ(page[0].id, "plugin:wx:r4");
  EXPECT_EQ(page[0].location, "now/256/2/-");

  PluginSearchProvider provider(f.host);
  const std::vector<SearchResult> remembered =
      provider.search_engine_with_history(engine::QueryContext("", session), {EngineSearchRecord{"berlin", "plugin:wx:r1"}});
  ASSERT_FALSE(remembered.empty());
  EXPECT_EQ(remembered[0].location, "now/256/2/berlin");
  EXPECT_EQ(f.wx().status_snapshot().state, PluginState::Ready);

  // An abandoned run asks the plugin nothing.
  const engine::QueryContext abandoned("ber", session);
  abandoned.invalidate();
  EXPECT_TRUE(provider.search_engine(abandoned).empty());
  EXPECT_TRUE(provider.search_engine(engine::QueryContext("x", session_of("plugin:wx:none"))).empty());
}

TEST(PluginProviderTest, FailedEngineQueriesAreLoggedAndMarkThePlugin) {
  ProviderFixture f;
  PluginSearchProvider provider(f.host);
  const SearchEngineSession session = *provider.match_search_engine("wt x");
  struct Case {
    std::function<std::vector<SearchResult>()> run;
    std::string line;
  };
  const Case cases[] = {
      {[&] { return provider.search_engine(engine::QueryContext("fail", session)); }, "[plugin:wx] search engine query failed: "},
      {[&] { return provider.search_engine_page(engine::QueryContext("fail", session), 3); }, "[plugin:wx] search engine page failed: "},
  };
  for (const Case& c : cases) {
    std::vector<SearchResult> results;
    const std::string log = stderr_of([&] { results = c.run(); });
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(log.starts_with(c.line)) << log;
    EXPECT_NE(log.find("boom"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    const PluginStatus status = f.wx().status_snapshot();
    EXPECT_EQ(status.state, PluginState::Error);
    EXPECT_EQ(status.last_method, "query");
    EXPECT_EQ(status.last_result_count, 0u);
  }
  // A later good query makes it ready again.
  EXPECT_EQ(provider.search_engine(engine::QueryContext("ok", session)).size(), 3u);
  EXPECT_EQ(f.wx().status_snapshot().state, PluginState::Ready);
  EXPECT_EQ(f.wx().status_snapshot().last_result_count, 3u);
}

TEST(PluginProviderTest, TimedOutEngineQueryIsDroppedSilently) {
  ProviderFixture f;
  PluginSearchProvider provider(f.host);
  const SearchEngineSession session = *provider.match_search_engine("wt x");
  ASSERT_EQ(provider.search_engine(engine::QueryContext("ok", session)).size(), 3u);
  const PluginStatus before = f.wx().status_snapshot();
  std::vector<SearchResult> results{SearchResult{}};
  const std::string log = stderr_of([&] {
    results = provider.search_engine(engine::QueryContext("spin", session));
    // The caller stops waiting a moment after the budget; on a busy machine the handler may end
    // on the pool only later. What it leaves is read once its statistics are in.
    EXPECT_TRUE(vemra::test::wait_until(
        [&] { return f.wx().status_snapshot().last_result_count == 0 && state_is_free(f.wx()); }));
  });
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(log, "");
  const PluginStatus after = f.wx().status_snapshot();
  EXPECT_EQ(after.state, before.state);
  EXPECT_EQ(after.last_method, before.last_method);
  EXPECT_EQ(after.error_count, before.error_count);
  EXPECT_EQ(after.last_result_count, 0u);
  // The state stays usable.
  EXPECT_EQ(provider.search_engine(engine::QueryContext("ok", session)).size(), 3u);
}

std::atomic<bool> spin_started{false};

int mark_spinning(lua_State*) {
  spin_started = true;
  return 0;
}

TEST(PluginProviderTest, ANewerTextStopsASpinningSessionQuery) {
  ProviderFixture f;
  {
    auto guard = f.wx().vm->lock();
    ASSERT_TRUE(guard.ok());
    lua_register(guard->state(), "looping", mark_spinning);
  }
  auto engine = engine_with(f.host);
  const SearchEngineSession session = *engine->recognize_search_engine("wt x");
  const engine::QueryContext run("spin", session);
  std::thread newer_text([run] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!spin_started && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    run.invalidate();
  });
  const std::string log = stderr_of([&] { EXPECT_TRUE(engine->execute_search(run, engine::ResultLimit::All).empty()); });
  newer_text.join();
  EXPECT_TRUE(spin_started);
  EXPECT_EQ(log, "");
  EXPECT_NE(f.wx().status_snapshot().state, PluginState::Error);
  // The next text is answered by the same state.
  EXPECT_EQ(engine->execute_search(engine::QueryContext("ok", session), engine::ResultLimit::All).size(), 3u);
}

TEST(PluginProviderTest, EngineSettingsDebounceAndEntryPrefix) {
  PluginHostEnv env;
  env.add("wx", kWeatherManifest, kWeatherLua);
  env.add("np", R"(,"commands":[{"id":"a"},{"id":"b","action_words":["  nb  ","x"]}])", "");
  env.add("ok", R"(,"commands":[{"id":"a","action_words":["ow"],"customizable_action_words":true}])", "");
  std::map<std::string, PluginConfig> config;
  config["ok"].command_action_words["a"] = {"mine"};
  PluginSearchProvider provider(env.discover(config));

  EXPECT_EQ(provider.engine_settings(session_of("plugin:wx:now")).search_debounce_ms, 5000u);
  EXPECT_EQ(provider.debounce(session_of("plugin:wx:now")), std::chrono::milliseconds(2000));
  EXPECT_EQ(provider.debounce(session_of("plugin:np:a")), std::chrono::milliseconds(30));
  EXPECT_EQ(provider.engine_settings(session_of("plugin:np:zzz")), engine::default_engine_settings());
  EXPECT_TRUE(provider.owns_search_engine(session_of("plugin:np:b")));
  EXPECT_FALSE(provider.owns_search_engine(session_of("plugin:np:c")));

  struct Case {
    std::string id;
    std::optional<std::string> prefix;
  };
  const Case cases[] = {
      {"plugin:wx:sun", "weather "},
      {"plugin:wx:now:empty-state", "weather "},
      {"plugin:np:anything", "nb "},
      {"plugin:ok:x", "mine "},
      {"plugin:np", std::nullopt},
      {"plugin:nobody:x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(provider.entry_engine_prefix(c.id), c.prefix) << c.id;
}

TEST(PluginProviderTest, EngineEntryRow) {
  PluginHostEnv env;
  env.add("wx", kWeatherManifest, R"(
    vemra.on('search_engine_icon', function(ctx)
      if ctx.command_id == 'blank' then
        return {request_id = ctx.request_id, icon = {type = 'named', id = 'big'}, pad = string.rep('x', 524288)}
      end
      return {request_id = ctx.request_id, icon = {type = 'resource', path = 'icons/' .. ctx.command_id .. '.png'}}
    end)
  )");
  env.add("plain", R"(,"commands":[{"id":"c","title":"Plain","icon":{"type":"named","id":"p"}}])", "");
  const PluginHost host = env.discover();
  PluginSearchProvider provider(host);
  // The root "plugins" is relative to the working folder, and so are the plugin's paths.
  const std::filesystem::path dir = plugin_named(host, "wx").dir;
  EXPECT_EQ(dir, std::filesystem::path("plugins/wx"));

  SearchResult row = *provider.engine_entry(session_of("plugin:wx:now"));
  EXPECT_EQ(row.id, "plugin:wx:now");
  EXPECT_EQ(row.identity, row.id);
  EXPECT_EQ(row.title, "Weather");
  EXPECT_EQ(row.location, "wx");
  EXPECT_EQ(row.aliases, (std::vector<std::string>{"weather", "wt"}));
  EXPECT_EQ(row.actions, std::vector<Action>{Action{Action::EnterSearchEngine{"weather "}}});
  EXPECT_EQ(row.icon, IconSpec::resource(Path(dir / "icons/now.png")));
  EXPECT_EQ(row.ranking_bias, -1000);
  EXPECT_EQ(row.category, ResultCategory::Other);
  EXPECT_EQ(row.source, AppSource::custom("plugin:wx"));

  // An oversized icon reply falls back to the command's icon; the blank title stays.
  row = *provider.engine_entry(session_of("plugin:wx:blank"));
  EXPECT_EQ(row.title, "  ");
  EXPECT_EQ(row.icon, IconSpec::named("blank"));

  // Without a handler: the manifest icon; without trigger words an empty prefix.
  row = *provider.engine_entry(session_of("plugin:plain:c"));
  EXPECT_EQ(row.icon, IconSpec::named("p"));
  EXPECT_EQ(row.actions, std::vector<Action>{Action{Action::EnterSearchEngine{""}}});
  EXPECT_FALSE(provider.engine_entry(session_of("plugin:plain:d")));
}

TEST(PluginProviderTest, EmptyStateRow) {
  PluginHostEnv env;
  env.add("wx", kWeatherManifest, R"(
    vemra.on('empty_state', function(ctx)
      local q = ctx.query
      if q == 'ok' then
        return {request_id = ctx.request_id, title = string.rep('t', 600), description = ctx.command_id .. '/' .. ctx.locale .. '/' .. (ctx.session.page or '-'),
                icon = {type = 'resource', path = '../outside.png'}, detail = {title = 'D', blocks = {{type = 'weather', value = 'Snow'}}}}
      elseif q == 'no id' then return {title = 'Nothing'}
      elseif q == 'other id' then return {request_id = 'empty-state-0', title = 'x'}
      elseif q == 'error' then return {error = {code = 'E1', message = 'no rows'}}
      elseif q == 'bad' then return {title = 5}
      else error('raised') end
    end)
  )");
  env.add("plain", R"(,"commands":[{"id":"c"}])", "");
  const PluginHost host = env.discover();
  PluginSearchProvider provider(host);
  SearchEngineSession session = session_of("plugin:wx:now");
  session.state = {{"page", "3"}};

  std::optional<SearchResult> row;
  std::string log = stderr_of([&] { row = provider.empty_state_row(session, "ok"); });
  EXPECT_EQ(log, "");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->id, "plugin:wx:now:empty-state");
  EXPECT_EQ(row->title, std::string(512, 't'));
  EXPECT_EQ(row->description, "now/en/3");
  EXPECT_EQ(row->location, "now/en/3");
  EXPECT_EQ(row->icon, std::nullopt);
  ASSERT_TRUE(row->detail);
  EXPECT_EQ(row->detail->blocks, std::vector<DetailBlock>{DetailBlock{DetailBlock::Weather{"cloud"}}});
  EXPECT_EQ(row->ranking_bias, 0);
  EXPECT_TRUE(row->actions.empty());

  EXPECT_EQ(provider.empty_state_row(session, "no id")->title, "Nothing");

  struct Case {
    std::string query;
    std::string line;
  };
  const Case cases[] = {
      {"other id", "[plugin:wx] invalid empty-state response: plugin response request_id mismatch: expected "},
      {"error", "[plugin:wx] empty-state callback error: no rows\n"},
      {"bad", "[plugin:wx] invalid empty-state response: "},
      {"raise", "[plugin:wx] empty-state callback failed: "},
  };
  for (const Case& c : cases) {
    log = stderr_of([&] { row = provider.empty_state_row(session, c.query); });
    EXPECT_FALSE(row) << c.query;
    EXPECT_TRUE(log.starts_with(c.line)) << log;
  }
  EXPECT_NE(stderr_of([&] { (void)provider.empty_state_row(session, "raise"); }).find("raised"), std::string::npos);
  // No handler, no session, another plugin's missing command: nothing, and no line.
  log = stderr_of([&] {
    EXPECT_FALSE(provider.empty_state_row(session_of("plugin:plain:c"), "x"));
    EXPECT_FALSE(provider.empty_state_row(SearchEngineSession{}, "x"));
    EXPECT_FALSE(provider.empty_state_row(session_of("plugin:wx:nope"), "ok"));
  });
  EXPECT_EQ(log, "");
  EXPECT_EQ(plugin_named(host, "wx").status_snapshot().state, PluginState::Ready);
}

}  // namespace
}  // namespace vemra::plugin
