// The translation plugin through the real host, against a translation service stand-in on
// 127.0.0.1 that answers "/v1/translateHtml".
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plugin/host/plugin_provider.h"
#include "plugin/host/root_query_p.h"
#include "plugins/plugin_harness.h"

namespace vemra::test {
namespace {

using plugin::PluginItem;
using Pair = std::pair<std::string, std::string>;

// Answers "[<to>] <text>" and reports the language the table gives for the text ("en" for any
// other). A few texts give the other reply shapes the plugin must read.
class TranslateService {
 public:
  TranslateService() {
    server_.server().Post("/v1/translateHtml", [this](const httplib::Request& request, httplib::Response& response) {
      log.add(request);
      auto body = json::read_text<json::Value>(request.body);
      if (!body.ok() || !body->is_array() || body->as_array().size() != 2) {
        response.status = 400;
        return;
      }
      const auto& job = body->as_array()[0].as_array();
      const std::string text = job[0].as_array()[0].as_string();
      const std::string to = job[2].as_string();
      response.status = 200;
      if (text == "fail") {
        response.status = 500;
      } else if (text == "empty") {
        response.set_content(R"([[],["en"]])", "application/json");
      } else if (text == "pieces") {
        response.set_content(R"([[["Hel",1],"lo",7,["!"]],["fr"]])", "application/json");
      } else {
        const auto detected = kDetected.find(text);
        const std::string lang = detected == kDetected.end() ? "en" : detected->second;
        json::Value reply(json::Array{json::Array{json::Value("[" + to + "] " + text)}, json::Array{json::Value(lang)}});
        response.set_content(json::value_to_compact(reply), "application/json");
      }
    });
    server_.start();
  }
  std::string base() const { return server_.base(); }

  // (from, to) of every request, in order.
  std::vector<Pair> directions() {
    std::vector<Pair> out;
    for (const auto& entry : log.taken()) {
      auto body = json::read_text<json::Value>(entry.body);
      const auto& job = body->as_array()[0].as_array();
      out.emplace_back(job[1].as_string(), job[2].as_string());
    }
    return out;
  }

  RequestLog log;

 private:
  inline static const std::map<std::string, std::string> kDetected = {
      {"你好", "zh-CN"}, {"繁體中文", "zh-TW"}, {"bonjour", "fr"}, {"konnichiwa", "ja"}};
  LocalServer server_;
};

std::map<std::string, json::Value> service_preferences(const TranslateService& service, std::string key = "test-key") {
  return {{"google_api_key", json::Value(std::move(key))}, {"translate_base_url", json::Value(service.base() + "/")}};
}

const PluginItem* find_item(const std::vector<PluginItem>& items, const std::string& id) {
  for (const auto& item : items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

std::string translation_text(const PluginItem& item) {
  if (!item.detail || item.detail->blocks.empty()) return "";
  const auto* text = item.detail->blocks[0].get_if<PluginDetailBlock::Text>();
  return text ? text->text : "";
}

QueryOptions in_session(std::map<std::string, std::string> state = {}, std::string locale = "en") {
  QueryOptions options;
  options.command_id = "translate";
  options.session = std::move(state);
  options.locale = std::move(locale);
  return options;
}

TEST(GoogleTranslatePluginTest, RootQueryOffersTheEntryRow) {
  struct Case {
    std::string query;
    std::string locale;
    std::string title;
    std::string subtitle;
    std::int32_t bias;
    PluginItemVisibility visible;
  };
  const Case cases[] = {
      {"", "en", "Google Translate", "Enter text to translate", 0, PluginItemVisibility::EmptyQuery},
      {"   ", "en", "Google Translate", "Enter text to translate", 0, PluginItemVisibility::EmptyQuery},
      {"gt", "en", "Search with Google Translate for \"gt\"", "Google translation", -1000, PluginItemVisibility::Always},
      {"hello", "zh-CN", "用谷歌翻译搜索 \"hello\"", "谷歌翻译文本", -1000, PluginItemVisibility::Always},
      {"", "ZH-tw", "谷歌翻译", "输入文本开始翻译", 0, PluginItemVisibility::EmptyQuery},
  };
  TranslateService service;
  BundledPlugin translate("google-translate", service_preferences(service));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query + " / " + c.locale);
    QueryOptions options;
    options.locale = c.locale;
    auto items = translate.query(c.query, options);
    ASSERT_TRUE(items.ok()) << items.error().message();
    ASSERT_EQ(items->size(), 1u);
    const auto& entry = (*items)[0];
    EXPECT_EQ(entry.id, "entry");
    EXPECT_EQ(entry.title, c.title);
    EXPECT_EQ(entry.subtitle, c.subtitle);
    EXPECT_EQ(entry.category, "other");
    EXPECT_EQ(entry.command_id, "translate");
    EXPECT_TRUE(entry.session_entry);
    EXPECT_EQ(entry.ranking_bias, c.bias);
    EXPECT_EQ(entry.visible_when, c.visible);
  }
  EXPECT_TRUE(service.log.taken().empty()) << "the entry row sends nothing";
}

TEST(GoogleTranslatePluginTest, TriggerWordsNeedTextAfterThem) {
  struct Case {
    std::string typed;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"gt", {"entry"}},
      {"gt ", {"translation", "source", "target"}},  // the session with nothing to translate yet
      {"gt bonjour", {"translation", "source", "target"}},
      {"TMT bonjour", {"translation", "source", "target"}},
      {"gtbonjour", {"entry"}},
  };
  TranslateService service;
  BundledPlugin translate("google-translate", service_preferences(service));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto resolved = plugin::resolve_plugin_command(translate.plugin(), c.typed);
    QueryOptions options;
    options.command_id = resolved.command_id;
    auto items = translate.query(resolved.text, options);
    ASSERT_TRUE(items.ok()) << items.error().message();
    std::vector<std::string> ids;
    for (const auto& item : *items) ids.push_back(item.id);
    EXPECT_EQ(ids, c.ids);
  }
  EXPECT_EQ(service.directions(), (std::vector<Pair>{{"auto", "en"}, {"auto", "en"}}));
}

TEST(GoogleTranslatePluginTest, SessionLanguagesDecideTheRequests) {
  struct Case {
    std::string name;
    std::string locale;
    std::map<std::string, std::string> state;
    std::string text;
    std::vector<Pair> requests;
    std::string translation;
    std::string subtitle;
  };
  const Case cases[] = {
      {"English text in an English interface goes to Chinese", "en", {}, "hello",
       {{"auto", "en"}, {"auto", "zh-CN"}}, "[zh-CN] hello", "Google Translate · English → Chinese (Simplified)"},
      {"Chinese text in a Chinese interface goes to English", "zh-CN", {}, "你好",
       {{"auto", "zh-CN"}, {"auto", "en"}}, "[en] 你好", "谷歌翻译 · 简体中文 → 英语"},
      {"Traditional Chinese text in a Taiwan interface goes to English", "zh-TW", {}, "繁體中文",
       {{"auto", "zh-TW"}, {"auto", "en"}}, "[en] 繁體中文", "谷歌翻译 · 繁体中文 → 英语"},
      {"other languages go to the interface language once", "en", {}, "bonjour",
       {{"auto", "en"}}, "[en] bonjour", "Google Translate · French → English"},
      {"a chosen source goes to the interface language once", "en", {{"source", "ja"}}, "konnichiwa",
       {{"ja", "en"}}, "[en] konnichiwa", "Google Translate · Japanese → English"},
      {"a chosen source like the interface goes to the alternate at once", "en", {{"source", "en"}}, "hello",
       {{"en", "zh-CN"}}, "[zh-CN] hello", "Google Translate · English → Chinese (Simplified)"},
      {"a chosen target is used as it is", "en", {{"target", "fil"}}, "hello",
       {{"auto", "tl"}}, "[tl] hello", "Google Translate · English → Filipino"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TranslateService service;
    BundledPlugin translate("google-translate", service_preferences(service));
    auto items = translate.query(c.text, in_session(c.state, c.locale));
    ASSERT_TRUE(items.ok()) << items.error().message();
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ((*items)[0].id, "translation");
    EXPECT_EQ((*items)[1].id, "source");
    EXPECT_EQ((*items)[2].id, "target");
    EXPECT_EQ(service.directions(), c.requests);
    EXPECT_EQ(translation_text((*items)[0]), c.translation);
    EXPECT_EQ((*items)[0].subtitle, c.subtitle);
  }
}

TEST(GoogleTranslatePluginTest, TranslationRowsCarryTheirDetailAndMenuEntries) {
  TranslateService service;
  BundledPlugin translate("google-translate", service_preferences(service));
  auto items = translate.query("bonjour", in_session({{"source", "fr"}}));
  ASSERT_TRUE(items.ok()) << items.error().message();
  ASSERT_EQ(items->size(), 3u);

  const auto& row = (*items)[0];
  EXPECT_EQ(row.title, "Translation");
  EXPECT_EQ(row.ranking_bias, 20);
  EXPECT_EQ(row.icon, IconRef{IconRef::Resource{"icons/google-translate.svg"}});
  ASSERT_TRUE(row.detail);
  EXPECT_EQ(row.detail->title, "Google Translate");
  EXPECT_TRUE(row.detail->scrollable);
  ASSERT_EQ(row.detail->blocks.size(), 1u);
  EXPECT_EQ(row.detail->blocks[0], (PluginDetailBlock{PluginDetailBlock::Text{"[en] bonjour", "primary", true}}));

  const auto& source = (*items)[1];
  EXPECT_EQ(source.title, "Source language");
  EXPECT_EQ(source.subtitle, "French");
  EXPECT_EQ(source.session_updates, (std::map<std::string, std::string>{{"menu", "source"}, {"menu_query", "bonjour"}}));
  const auto& target = (*items)[2];
  EXPECT_EQ(target.title, "Target language");
  EXPECT_EQ(target.subtitle, "Auto select");
  EXPECT_EQ(target.session_updates, (std::map<std::string, std::string>{{"menu", "target"}, {"menu_query", "bonjour"}}));
}

TEST(GoogleTranslatePluginTest, RequestCarriesTheTrimmedKeyAndProtobufForm) {
  TranslateService service;
  BundledPlugin translate("google-translate", service_preferences(service, "  my-key  "));
  ASSERT_TRUE(translate.query("bonjour", in_session()).ok());
  const auto requests = service.log.taken();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/translateHtml");
  EXPECT_EQ(requests[0].body, R"([[["bonjour"],"auto","en"],"wt_lib"])");
  EXPECT_EQ(requests[0].headers.at("Content-Type"), "application/json+protobuf");
  EXPECT_EQ(requests[0].headers.at("X-Goog-API-Key"), "my-key");
}

TEST(GoogleTranslatePluginTest, ServiceRepliesBecomeTheShownText) {
  struct Case {
    std::string text;
    std::string locale;
    std::string shown;
    bool failure = false;  // shown is the prefix; the HTTP client's error text follows
  };
  const Case cases[] = {
      {"pieces", "en", "Hello!"},
      {"empty", "en", "Google Translate returned no translation."},
      {"empty", "zh-CN", "Google 翻译没有返回译文。"},
      {"fail", "en", "Google Translate request failed: ", true},
      {"fail", "zh-CN", "Google 翻译请求失败：", true},
      {"  ", "en", "Enter text to translate."},
      {"", "zh-CN", "输入要翻译的内容。"},
  };
  TranslateService service;
  BundledPlugin translate("google-translate", service_preferences(service));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.locale);
    auto items = translate.query(c.text, in_session({}, c.locale));
    ASSERT_TRUE(items.ok()) << items.error().message();
    ASSERT_EQ(items->size(), 3u) << "the reply itself never fails";
    const std::string shown = translation_text((*items)[0]);
    if (c.failure) {
      EXPECT_EQ(shown.substr(0, c.shown.size()), c.shown);
      EXPECT_GT(shown.size(), c.shown.size()) << "the error's text follows";
    } else {
      EXPECT_EQ(shown, c.shown);
    }
  }
  // Blank texts are never sent: one request for each of the five others.
  EXPECT_EQ(service.log.taken().size(), 5u);
}

TEST(GoogleTranslatePluginTest, BlankKeyWithoutBuiltInKeySendsNothing) {
  TranslateService service;
  BundledPlugin translate("google-translate", service_preferences(service, " \t "));
  auto items = translate.query("hello", in_session());
  ASSERT_TRUE(items.ok()) << items.error().message();
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ(translation_text((*items)[0]), "Google Translate request failed: no API key is configured");
  EXPECT_TRUE(service.log.taken().empty());
}

TEST(GoogleTranslatePluginTest, LanguageMenuListsAllUntilTheQueryChanges) {
  TranslateService service;
  BundledPlugin translate("google-translate", service_preferences(service));

  auto full = translate.query("hello", in_session({{"menu", "target"}, {"menu_query", "hello"}}));
  ASSERT_TRUE(full.ok()) << full.error().message();
  ASSERT_EQ(full->size(), 39u);
  const auto& selected = (*full)[0];
  EXPECT_EQ(selected.id, "target-AUTO");
  EXPECT_EQ(selected.title, "✓ Auto select");
  EXPECT_EQ(selected.subtitle, "AUTO · Current");
  EXPECT_EQ(selected.ranking_bias, 30);
  EXPECT_EQ(selected.aliases, (std::vector<std::string>{"AUTO", "Auto detect", "自动检测"}));
  EXPECT_EQ(selected.session_updates,
            (std::map<std::string, std::string>{{"menu", ""}, {"menu_query", ""}, {"target", "AUTO"}}));
  EXPECT_EQ((*full)[1].id, "target-zh-Hans");
  EXPECT_EQ((*full)[1].title, "Chinese (Simplified)");
  EXPECT_EQ((*full)[1].subtitle, "zh-Hans");
  EXPECT_EQ((*full)[1].ranking_bias, 0);

  auto filtered = translate.query("jap", in_session({{"menu", "target"}, {"menu_query", "hello"}}));
  ASSERT_TRUE(filtered.ok()) << filtered.error().message();
  ASSERT_NE(find_item(*filtered, "target-ja"), nullptr);
  EXPECT_EQ(find_item(*filtered, "target-fr"), nullptr);
  EXPECT_LT(filtered->size(), 5u);

  // The chosen language heads its menu, in the interface language.
  auto chinese = translate.query("", in_session({{"menu", "source"}, {"source", "ja"}}, "zh-CN"));
  ASSERT_TRUE(chinese.ok()) << chinese.error().message();
  ASSERT_EQ(chinese->size(), 39u);
  EXPECT_EQ((*chinese)[0].id, "source-ja");
  EXPECT_EQ((*chinese)[0].title, "✓ 日语");
  EXPECT_EQ((*chinese)[0].subtitle, "ja · 当前选择");
  EXPECT_EQ((*chinese)[1].id, "source-AUTO");
  EXPECT_EQ((*chinese)[1].title, "自动检测");
  EXPECT_TRUE(service.log.taken().empty()) << "menus translate nothing";
}

const SearchResult* find_result(const std::vector<SearchResult>& results, const std::string& id) {
  for (const auto& result : results) {
    if (result.id == id) return &result;
  }
  return nullptr;
}

std::map<std::string, std::string> session_updates_of(const SearchResult& result) {
  for (const auto& action : result.actions) {
    if (const auto* update = action.get_if<Action::UpdateSession>()) return update->updates;
  }
  return {};
}

TEST(GoogleTranslatePluginTest, ChosenTargetStaysInTheSession) {
  TranslateService service;
  BundledPlugin translate("google-translate", service_preferences(service));
  auto session = plugin::match_plugin_search_engine(translate.host(), "gt bonjour");
  ASSERT_TRUE(session);
  EXPECT_EQ(session->id, "plugin:google-translate:translate");
  EXPECT_EQ(session->mode, SessionMode::Search);
  EXPECT_EQ(session->placeholder, "Enter text to translate");
  auto ask = [&](std::string_view text) {
    return plugin::query_plugin_engine(translate.host(), engine::QueryContext(std::string(text), *session), {}, 0,
                                       plugin::EngineQueryKind::Query);
  };

  // The target row opens the menu; choosing Japanese closes it and keeps the choice.
  auto rows = ask("bonjour");
  const SearchResult* target = find_result(rows, "plugin:google-translate:target");
  ASSERT_NE(target, nullptr);
  apply_session_updates(session->state, session_updates_of(*target));
  rows = ask("bonjour");
  EXPECT_EQ(rows.size(), 39u);
  const SearchResult* japanese = find_result(rows, "plugin:google-translate:target-ja");
  ASSERT_NE(japanese, nullptr);
  apply_session_updates(session->state, session_updates_of(*japanese));
  EXPECT_EQ(session->state, (std::map<std::string, std::string>{{"target", "ja"}}));

  rows = ask("bonjour");
  const SearchResult* translation = find_result(rows, "plugin:google-translate:translation");
  ASSERT_NE(translation, nullptr);
  EXPECT_EQ(translation->location, "Google Translate · French → Japanese");
  EXPECT_EQ(service.directions(), (std::vector<Pair>{{"auto", "en"}, {"auto", "ja"}}));
}

}  // namespace
}  // namespace vemra::test
