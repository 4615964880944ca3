/*
 * Checks the JSON form of the history file, which holds usage counts, past engine searches and
 * favourites. Two helpers carry the tests: history_text writes a history, and read_outcome reads a
 * text and writes the result back through history_text, or gives the error. Thus one string
 * comparison covers both directions and failures as well. The fixtures pinned and session supply a
 * favourite whose every written field is known, and other tests change single fields of it.
 */
#include "core/model/history_json_p.h"

#include <gtest/gtest.h>

#include <fstream>

#include "json_test_support.h"
#include "support/temp_dir.h"
#include "support/user_folders.h"

namespace vemra {
namespace {

// Gives the pretty text plus a final line break, which the serializer does not add itself. A
// failed write comes back as text with a prefix, so callers can compare it like any other outcome.
std::string history_text(const HistoryFile& history) {
  std::string out;
  const Status s = serialize_history_file_pretty(history, out);
  if (!s.ok()) return "write failed: " + s.error().message();
  return out + "\n";
}

// Writing the value back makes defaults visible: a field absent from the input appears in the
// result with the value the reader gave it.
std::string read_outcome(std::string_view text) {
  auto read = deserialize_history_file(text);
  if (!read.ok()) return test::without_position(read.error().message());
  return history_text(*read);
}

// The expected result for each input that reads as a history without content.
const std::string kEmptyHistory = "{\n  \"items\": {},\n  \"engine_searches\": {},\n  \"favorites\": []\n}\n";

// The target is a URL template held as a Path, and the source is a custom one, so the written form
// includes an object for the source, the action and the icon.
SearchResult pinned() {
  SearchResult r;
  r.id = "shortcut:g";
  r.identity = "url:g";
  r.title = "Search";
  r.category = ResultCategory::Website;
  r.launch_target = Path("https://example.org/?q={query}");
  r.source = AppSource::custom("Shortcut");
  r.actions = {Action{Action::EnterSearchEngine{"g "}}};
  r.icon = IconSpec::named("globe");
  return r;
}

// The state keys are given as b before a, so the expected text can show that they are written in
// sorted order.
SearchEngineSession session() {
  return SearchEngineSession{"shortcut:g", "Search", "Type", "g ", "cats", SessionMode::Search,
                             {{"b", "2"}, {"a", "1"}}};
}

// The size counts the line break that history_text adds; the serializer alone yields 61 bytes.
TEST(HistoryJsonTest, EmptyHistoryIsSixtyTwoBytes) {
  const std::string text = history_text(HistoryFile{});
  EXPECT_EQ(text, kEmptyHistory);
  EXPECT_EQ(text.size(), 62u);
}

TEST(HistoryJsonTest, FavouriteIsWrittenInThePrettyForm) {
  HistoryFile history;
  history.items["shortcut:g"] = UsageRecord{3, 1700000000, {{"g", 2}}, {{"g", 1700000000}}};
  history.engine_searches["shortcut:g"] = {EngineSearchRecord{"cats", "shortcut:g:cats"}};
  history.favorites = {FavoriteRecord{pinned(), session()}};
  // Absent optionals are written as null and empty lists as [], but the empty metadata of the item
  // has no member at all. The session state comes out as a before b.
  EXPECT_EQ(history_text(history),
            "{\n"
            "  \"items\": {\n"
            "    \"shortcut:g\": {\n"
            "      \"launches\": 3,\n"
            "      \"last_used\": 1700000000,\n"
            "      \"query_launches\": {\n"
            "        \"g\": 2\n"
            "      },\n"
            "      \"query_last_used\": {\n"
            "        \"g\": 1700000000\n"
            "      }\n"
            "    }\n"
            "  },\n"
            "  \"engine_searches\": {\n"
            "    \"shortcut:g\": [\n"
            "      {\n"
            "        \"query\": \"cats\",\n"
            "        \"result_id\": \"shortcut:g:cats\"\n"
            "      }\n"
            "    ]\n"
            "  },\n"
            "  \"favorites\": [\n"
            "    {\n"
            "      \"item\": {\n"
            "        \"id\": \"shortcut:g\",\n"
            "        \"identity\": \"url:g\",\n"
            "        \"title\": \"Search\",\n"
            "        \"category\": \"Website\",\n"
            "        \"aliases\": [],\n"
            "        \"location\": \"\",\n"
            "        \"launch_target\": \"https://example.org/?q={query}\",\n"
            "        \"launch_arguments\": \"\",\n"
            "        \"launch_working_directory\": null,\n"
            "        \"source\": {\n"
            "          \"Custom\": \"Shortcut\"\n"
            "        },\n"
            "        \"sources\": [],\n"
            "        \"launch_entries\": [],\n"
            "        \"actions\": [\n"
            "          {\n"
            "            \"EnterSearchEngine\": {\n"
            "              \"prefix\": \"g \"\n"
            "            }\n"
            "          }\n"
            "        ],\n"
            "        \"detail\": null,\n"
            "        \"description\": null,\n"
            "        \"app_user_model_id\": null,\n"
            "        \"package_family_name\": null,\n"
            "        \"package_metadata\": null,\n"
            "        \"icon\": {\n"
            "          \"Named\": \"globe\"\n"
            "        },\n"
            "        \"ranking_bias\": 0,\n"
            "        \"allow_favorite\": true,\n"
            "        \"visibility\": \"Always\"\n"
            "      },\n"
            "      \"session\": {\n"
            "        \"id\": \"shortcut:g\",\n"
            "        \"title\": \"Search\",\n"
            "        \"placeholder\": \"Type\",\n"
            "        \"prefix\": \"g \",\n"
            "        \"argument\": \"cats\",\n"
            "        \"mode\": \"Search\",\n"
            "        \"state\": {\n"
            "          \"a\": \"1\",\n"
            "          \"b\": \"2\"\n"
            "        }\n"
            "      }\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

// Unlike the exact text above, this compares values after a trip through a real file, with the
// optional parts of one favourite filled and those of the other left empty.
TEST(HistoryJsonTest, FavouriteSurvivesWriteAndReadOfTheFile) {
  test::TempDir dir;
  HistoryFile history;
  SearchResult item = pinned();
  item.launch_entries = {LaunchEntry{AppSourceKind::Desktop, Path("/d/x.desktop"), Path("/usr/bin/x"), "-a",
                                     Path("/tmp"), IconSpec::system("/usr/bin/x")}};
  item.detail = DetailView{"t", "", {DetailBlock{DetailBlock::Separator{}}}, {}, "s", {}, true};
  // Two three-byte characters and a tab: the first must pass unchanged, the second needs an escape
  // in JSON.
  item.aliases = {"\xE4\xB8\xAD\xE6\x96\x87", "tab\there"};
  history.favorites = {FavoriteRecord{item, session()}, FavoriteRecord{pinned(), std::nullopt}};
  // The largest 32-bit and 64-bit unsigned values; a reader that went through a double would round
  // the second one.
  history.items["x"].launches = 4294967295u;
  history.items["x"].last_used = 18446744073709551615ull;

  const auto path = dir.write("history.json", history_text(history));
  auto back = deserialize_history_file(test::read_file(path));
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(*back, history);
}

TEST(HistoryJsonTest, ReadingRules) {
  struct Case {
    std::string input;
    std::string expected;  // the text written back, or the error without position
  };
  // Wraps the item alone, with no session member, to show that the session may be left out.
  const std::string favorite = R"({"item":)" + *json::to_compact(pinned()) + "}";
  // Builds the expected text with the writer itself, so the cases that use it test reading and do
  // not repeat the layout fixed above.
  const std::string favorite_written = [] {
    HistoryFile h;
    h.favorites = {FavoriteRecord{pinned(), std::nullopt}};
    return history_text(h);
  }();
  // Objects and arrays are both accepted for a struct, and absent fields take defaults, so {} and
  // [] both give an empty history. A favourite still needs its item. A repeated struct field is an
  // error, but a repeated key in a map such as items is not: of two entries for x, the later one
  // with 2 launches stays. The value 4294967296 is one more than 32 bits can hold, and a byte
  // order mark before the text is refused.
  const std::vector<Case> cases = {
      {"{}", kEmptyHistory},
      {"[]", kEmptyHistory},
      {" \n{ \"unknown\": [1, {\"x\": null}] }\r\n", kEmptyHistory},
      {"", "EOF while parsing a value"},
      {"  \n ", "EOF while parsing a value"},
      {"\xEF\xBB\xBF{}", "expected value"},
      {"{} x", "trailing characters"},
      {R"({"items":{},"items":{}})", "duplicate field `items`"},
      {R"([{},{},[],1])", "trailing characters"},
      {R"({"favorites":[)" + favorite + "]}", favorite_written},
      {R"({"favorites":[{"item":)" + *json::to_compact(pinned()) + R"(,"session":null}]})", favorite_written},
      {R"({"favorites":[[)" + *json::to_compact(pinned()) + "]]}", favorite_written},
      {R"({"favorites":[{"session":null}]})", "missing field `item`"},
      {R"({"favorites":[[]]})", "invalid length 0, expected struct FavoriteRecord with 2 elements"},
      {R"({"favorites":[5]})", "invalid type: integer `5`, expected struct FavoriteRecord"},
      {R"({"favorites":{}})", "invalid type: map, expected a sequence"},
      {R"({"items":[]})", "invalid type: sequence, expected a map"},
      {R"({"items":{"x":5}})", "invalid type: integer `5`, expected struct UsageRecord"},
      {R"({"items":{"x":{"launches":4294967296}}})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"items":{"x":{"launches":-1}}})", "invalid value: integer `-1`, expected u32"},
      {R"({"items":{"x":{"launches":1.5}}})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"items":{"x":{"last_used":-1}}})", "invalid value: integer `-1`, expected u64"},
      {R"({"items":{"x":{"query_launches":{"q":4294967296}}}})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"items":{"x":{"launches":1},"x":{"launches":2}}})",
       "{\n  \"items\": {\n    \"x\": {\n      \"launches\": 2,\n      \"last_used\": 0,\n"
       "      \"query_launches\": {},\n      \"query_last_used\": {}\n    }\n  },\n"
       "  \"engine_searches\": {},\n  \"favorites\": []\n}\n"},
      {R"({"items":{"x":[7,9]}})",
       "{\n  \"items\": {\n    \"x\": {\n      \"launches\": 7,\n      \"last_used\": 9,\n"
       "      \"query_launches\": {},\n      \"query_last_used\": {}\n    }\n  },\n"
       "  \"engine_searches\": {},\n  \"favorites\": []\n}\n"},
      {R"({"engine_searches":{"e":[{"query":"q"},["a","b"]]}})",
       "{\n  \"items\": {},\n  \"engine_searches\": {\n    \"e\": [\n      {\n        \"query\": \"q\",\n"
       "        \"result_id\": \"\"\n      },\n      {\n        \"query\": \"a\",\n        \"result_id\": \"b\"\n"
       "      }\n    ]\n  },\n  \"favorites\": []\n}\n"},
      {R"({"engine_searches":{"e":{}}})", "invalid type: map, expected a sequence"},
      {R"({"engine_searches":{"e":[5]}})", "invalid type: integer `5`, expected struct EngineSearchRecord"},
      {R"({"engine_searches":{"e":[["a","b","c"]]}})", "trailing characters"},
      {R"({"engine_searches":{"e":[{"query":"a","query":"b"}]}})", "duplicate field `query`"},
      {"5", "invalid type: integer `5`, expected struct HistoryFile"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_outcome(c.input), c.expected) << c.input;
  }
}

TEST(HistoryJsonTest, SessionOfAFavourite) {
  const std::string item = *json::to_compact(pinned());
  // Puts the session text into an otherwise valid favourite, so an error can come only from the
  // session.
  const auto with_session = [&](const std::string& s) { return R"({"favorites":[{"item":)" + item + R"(,"session":)" + s + "}]}"; };
  struct Case {
    std::string session;
    std::string expected;  // error without position, or empty when it reads
  };
  // The placeholder may be left out of an object; state and id may not. In an array fields are
  // counted by position: with two elements the placeholder at index 2 falls back to its default
  // and the prefix at index 3 is the first one lacking, hence the reported length of 3. Mode names
  // are matched with their letter case.
  const std::vector<Case> cases = {
      {R"({"id":"e","title":"E","prefix":"e ","argument":"","mode":"Panel","state":{}})", ""},
      {R"(["e","E","","e ","","Execute",{}])", ""},
      {R"({"id":"e","title":"E","prefix":"e ","argument":"","mode":"Panel"})", "missing field `state`"},
      {R"({"title":"E","prefix":"e ","argument":"","state":{}})", "missing field `id`"},
      {R"({"id":"e","title":"E","prefix":"e ","argument":"","mode":"search","state":{}})",
       "unknown variant `search`, expected one of `Execute`, `Search`, `Panel`"},
      {R"({"id":"e","id":"e","title":"E","prefix":"e ","argument":"","mode":"Panel","state":{}})",
       "duplicate field `id`"},
      {R"({"id":"e","title":"E","prefix":"e ","argument":"","mode":"Panel","state":{"k":1}})",
       "invalid type: integer `1`, expected a string"},
      {R"(["e","E","","e ",""])", "invalid length 5, expected struct SearchEngineSession with 7 elements"},
      {R"(["e","E"])", "invalid length 3, expected struct SearchEngineSession with 7 elements"},
  };
  for (const Case& c : cases) {
    auto read = deserialize_history_file(with_session(c.session));
    EXPECT_EQ(read.ok() ? "" : test::without_position(read.error().message()), c.expected) << c.session;
  }
  // The loop shows only that the first case reads, so it is read once more to look at the values.
  // It gives no placeholder, which must arrive as an empty string.
  auto read = deserialize_history_file(with_session(cases[0].session));
  ASSERT_TRUE(read.ok());
  ASSERT_TRUE(read->favorites[0].session.has_value());
  EXPECT_EQ(read->favorites[0].session->placeholder, "");
  EXPECT_EQ(read->favorites[0].session->mode, SessionMode::Panel);
}

TEST(HistoryJsonTest, FavouriteWithPathThatIsNotUtf8FailsTheWrite) {
  HistoryFile history;
  SearchResult item = pinned();
  // An optional path follows the same rule as a required one once it is set.
  item.launch_working_directory = Path(test::path_without_utf8_form());
  history.favorites = {FavoriteRecord{item, std::nullopt}};
  EXPECT_EQ(history_text(history), "write failed: path contains invalid UTF-8 characters");
}

TEST(HistoryJsonTest, TextsThatAreNotUtf8AreRepairedSoTheFileReadsBack) {
  HistoryFile history;
  SearchResult item = pinned();
  // Each broken sequence becomes one U+FFFD, so the two bytes of the cut emoji give a single
  // replacement, not two.
  item.title = "Caf\xE9 \xF0\x9F";  // a window title in Latin-1, a cut emoji
  item.aliases = {"ok", "\xFF"};
  history.favorites = {FavoriteRecord{item, std::nullopt}};
  // A lone lead byte as a map key: keys are repaired like values, so the entry is found under
  // U+FFFD after reading.
  history.items["\xC3"].launches = 1;

  auto back = deserialize_history_file(history_text(history));
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(back->favorites[0].item.title, "Caf\xEF\xBF\xBD \xEF\xBF\xBD");
  EXPECT_EQ(back->favorites[0].item.aliases, (std::vector<std::string>{"ok", "\xEF\xBF\xBD"}));
  EXPECT_EQ(back->items.count("\xEF\xBF\xBD"), 1u);
}

}  // namespace
}  // namespace vemra
