#include "plugin/protocol.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plugin/session_p.h"
#include "utils/json/json.h"

namespace vemra::plugin {
namespace {

std::uint64_t id_number(const std::string& id) { return std::stoull(id.substr(id.rfind('-') + 1)); }

std::vector<std::string> keys_of(const json::Value& v) {
  std::vector<std::string> out;
  for (const auto& [key, member] : v.as_object()) out.push_back(key);
  return out;
}

TEST(ProtocolTest, RequestIdsComeFromOneCounter) {
  const std::string first = next_request_id("initialize");
  EXPECT_EQ(first, "initialize-1");  // the first id of the run
  const std::string second = next_request_id("query");
  EXPECT_EQ(second, "query-2");
  std::vector<std::string> ids(8 * 200);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&ids, t] {
      for (int i = 0; i < 200; ++i) ids[static_cast<std::size_t>(t * 200 + i)] = next_request_id("empty-state");
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::uint64_t> numbers;
  for (const std::string& id : ids) numbers.insert(id_number(id));
  EXPECT_EQ(numbers.size(), ids.size());
  EXPECT_EQ(*numbers.begin(), 3u);
}

TEST(ProtocolTest, MethodTable) {
  struct Case {
    PluginMethod method;
    std::string word;
    std::string prefix;
    bool carries_method;
  };
  const std::vector<Case> cases = {
      {PluginMethod::Initialize, "initialize", "initialize", false},
      {PluginMethod::Query, "query", "query", true},
      {PluginMethod::Execute, "execute", "execute", true},
      {PluginMethod::Detail, "detail", "detail", true},
      {PluginMethod::EmptyState, "empty_state", "empty-state", true},
      {PluginMethod::SearchEngineIcon, "search_engine_icon", "search-engine-icon", true},
  };
  for (const Case& c : cases) {
    const PluginMethodInfo& info = method_info(c.method);
    EXPECT_EQ(info.word, c.word);
    EXPECT_EQ(info.event, c.word);
    EXPECT_EQ(info.id_prefix, c.prefix);
    EXPECT_EQ(info.carries_method, c.carries_method);
  }
}

TEST(ProtocolTest, RequestsCarryTheirKeys) {
  PluginPreferences prefs{{"unit", json::Value("metric")}};
  QueryRequest root;
  root.request_id = "query-7";
  root.query = "weather berlin";
  root.locale = "de";
  root.fallback_locale = "en";
  root.preferences = prefs;
  const json::Value q = request_value(root);
  EXPECT_EQ(json::value_to_compact(q),
            R"({"api_version":1,"command_id":null,"fallback_locale":"en","limit":128,"locale":"de",)"
            R"("method":"query","offset":0,"preferences":{"unit":"metric"},"query":"weather berlin",)"
            R"("request_id":"query-7","search_history":[],"session":null})");

  QueryRequest engine = root;
  engine.command_id = "forecast";
  engine.session = SearchEngineSession{"plugin:w:forecast", "Forecast", "", "fc ", "", SessionMode::Search, {}};
  engine.search_history = {{"berlin", "plugin:w:berlin"}};
  engine.offset = 256;
  engine.limit = kEngineQueryLimit;
  const json::Value e = request_value(engine);
  EXPECT_EQ(json::value_to_compact(*e.find("session")), "{}");
  EXPECT_EQ(json::value_to_compact(*e.find("search_history")), R"([{"query":"berlin","result_id":"plugin:w:berlin"}])");
  EXPECT_EQ(e.find("limit")->as_u64(), 256u);

  EXPECT_EQ(keys_of(request_value(InitializeRequest{"initialize-1", "en", "en", prefs})),
            (std::vector<std::string>{"fallback_locale", "locale", "preferences", "request_id"}));
  EXPECT_EQ(keys_of(request_value(ExecuteRequest{"execute-2", "item", "copy", 3, "en", prefs})),
            (std::vector<std::string>{"action_id", "api_version", "item_id", "locale", "method", "preferences",
                                      "request_id"}));
  EXPECT_EQ(keys_of(request_value(DetailRequest{"detail-3", "plugin:w:item", 1, "en", "en", prefs})),
            (std::vector<std::string>{"api_version", "fallback_locale", "item_id", "locale", "method", "preferences",
                                      "request_id"}));
  EmptyStateRequest empty{"empty-state-4", 1, "forecast", "", "en", "en", prefs, {}};
  empty.session.state = {{"page", "2"}};
  const json::Value es = request_value(empty);
  EXPECT_EQ(keys_of(es), (std::vector<std::string>{"api_version", "command_id", "fallback_locale", "locale", "method",
                                                    "preferences", "query", "request_id", "session"}));
  EXPECT_EQ(json::value_to_compact(*es.find("session")), R"({"page":"2"})");
  EXPECT_EQ(es.find("method")->as_string(), "empty_state");
  EXPECT_EQ(keys_of(request_value(SearchEngineIconRequest{"search-engine-icon-5", "forecast", "en", "en", prefs})),
            (std::vector<std::string>{"command_id", "fallback_locale", "locale", "method", "preferences",
                                      "request_id"}));
}

TEST(ProtocolTest, SessionStateReachesThePluginOnly) {
  EXPECT_TRUE(session_state_value(std::optional<SearchEngineSession>()).is_null());
  SearchEngineSession s{"id", "T", "P", "x ", "arg", SessionMode::Panel, {{"b", "2"}, {"a", "1"}}};
  EXPECT_EQ(json::value_to_compact(session_state_value(s)), R"({"a":"1","b":"2"})");
}

}  // namespace
}  // namespace vemra::plugin
