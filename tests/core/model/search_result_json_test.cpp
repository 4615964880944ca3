// The stored forms of SearchResult (the record's own Part of the model's JSON forms).
#include <gtest/gtest.h>

#include "support/user_folders.h"

#include "core/model/model_json.h"
#include "json_test_support.h"

namespace vemra {
namespace {

using test::bytes_outcome;
using test::text_outcome;

// The 14 required keys, with "title" and "visibility" last so that cases can drop them.
const std::string kRequiredMembers =
    R"("id":"a","identity":"i","category":"Application","aliases":[],"location":"",)"
    R"("launch_target":"/bin/t","launch_arguments":"","source":"StartMenu","sources":[],)"
    R"("launch_entries":[],"actions":[],"ranking_bias":0,"title":"T","visibility":"Always")";

const std::string kMinimalWritten =
    R"({"id":"a","identity":"i","title":"T","category":"Application","aliases":[],"location":"",)"
    R"("launch_target":"/bin/t","launch_arguments":"","launch_working_directory":null,"source":"StartMenu",)"
    R"("sources":[],"launch_entries":[],"actions":[],"detail":null,"description":null,"app_user_model_id":null,)"
    R"("package_family_name":null,"package_metadata":null,"icon":null,"ranking_bias":0,"allow_favorite":true,)"
    R"("visibility":"Always"})";

std::string with(const std::string& extra) { return "{" + kRequiredMembers + "," + extra + "}"; }
std::string without(const std::string& member) {
  std::string doc = "{" + kRequiredMembers + "}";
  return doc.replace(doc.find(member), member.size(), "");
}

// The 23 values in declaration order, as the positional form.
const std::vector<std::string> kPositional = {
    R"("a")", R"("i")", R"("T")",  R"("Application")", "[]",   "{}",   R"("")", R"("/bin/t")",
    R"("")",  "null",   R"("StartMenu")", "[]", "[]", "[]", "null", "null", "null", "null", "null", "null", "0", "true",
    R"("Always")"};

std::string positional(std::size_t count) {
  std::string s = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) s += ",";
    s += i < kPositional.size() ? kPositional[i] : "1";
  }
  return s + "]";
}

TEST(SearchResultJsonTest, ReadsAndRejectsAsTheRecordRulesSay) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"{" + kRequiredMembers + "}", kMinimalWritten},
      {with(R"("metadata":{})"), kMinimalWritten},
      {with(R"("metadata":{"keywords":[],"context":[],"technical":[]})"), kMinimalWritten},
      {with(R"("icon":null)"), kMinimalWritten},
      {with(R"("Title":"ignored","zz":{"a":[1,[2,[3]]],"b":null})"), kMinimalWritten},
      {positional(23), kMinimalWritten},
      {"{}", "missing field `id`"},
      {R"("x")", R"(invalid type: string "x", expected struct SearchResult)"},
      {"5", "invalid type: integer `5`, expected struct SearchResult"},
      {"true", "invalid type: boolean `true`, expected struct SearchResult"},
      {"null", "invalid type: null, expected struct SearchResult"},
      {"{" + kRequiredMembers.substr(0, kRequiredMembers.find(R"(,"title")")) + "}", "missing field `title`"},
      {without(R"("aliases":[],)"), "missing field `aliases`"},
      {without(R"("ranking_bias":0,)"), "missing field `ranking_bias`"},
      {without(R"("id":"a",)"), "missing field `id`"},
      {with(R"("detail":null,"detail":null)"), "duplicate field `detail`"},
      {with(R"("id":"b")"), "duplicate field `id`"},
      {with(R"("zz":[1,])"), "trailing comma"},
      {with(R"("metadata":null)"), "invalid type: null, expected struct SearchMetadata"},
      {with(R"("allow_favorite":null)"), "invalid type: null, expected a boolean"},
      {with(R"("category":"Calculator","category":"Website")"), "duplicate field `category`"},
      {positional(22), "invalid length 22, expected struct SearchResult with 23 elements"},
      {positional(5), "invalid length 6, expected struct SearchResult with 23 elements"},
      {positional(21), "invalid length 22, expected struct SearchResult with 23 elements"},
      {positional(24), "trailing characters"},
      {positional(0), "invalid length 0, expected struct SearchResult with 23 elements"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_outcome<SearchResult>(c.input), c.expected) << "text reader: " << c.input;
    EXPECT_EQ(bytes_outcome<SearchResult>(c.input), c.expected) << "bytes reader: " << c.input;
  }
}

TEST(SearchResultJsonTest, FieldValuesOfTheWrongKind) {
  // Each replaces one required member of the minimal record.
  struct Case {
    std::string member;
    std::string replacement;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {R"("aliases":[])", R"("aliases":null)", "invalid type: null, expected a sequence"},
      {R"("launch_target":"/bin/t")", R"("launch_target":5)", "invalid type: integer `5`, expected path string"},
      {R"("title":"T")", R"("title":5)", "invalid type: integer `5`, expected a string"},
      {R"("ranking_bias":0)", R"("ranking_bias":2147483648)", "invalid value: integer `2147483648`, expected i32"},
      {R"("ranking_bias":0)", R"("ranking_bias":1.5)", "invalid type: floating point `1.5`, expected i32"},
      {R"("ranking_bias":0)", R"("ranking_bias":-0)", "invalid type: floating point `-0.0`, expected i32"},
      {R"("ranking_bias":0)", R"("ranking_bias":-2147483648)", ""},
      {R"("ranking_bias":0)", R"("ranking_bias":2147483647)", ""},
      {R"("visibility":"Always")", R"("visibility":"Never")",
       "unknown variant `Never`, expected `Always` or `EmptyQueryOnly`"},
      {R"("sources":[])", R"("sources":"StartMenu")", R"(invalid type: string "StartMenu", expected a sequence)"},
      {R"("actions":[])", R"("actions":{})", "invalid type: map, expected a sequence"},
  };
  for (const Case& c : cases) {
    std::string doc = "{" + kRequiredMembers + "}";
    doc.replace(doc.find(c.member), c.member.size(), c.replacement);
    auto read = json::read_text<SearchResult>(doc);
    EXPECT_EQ(read.ok() ? "" : test::without_position(read.error().message()), c.expected) << doc;
  }
}

TEST(SearchResultJsonTest, NegativeBiasAndOptionalFieldsAreWrittenBack) {
  std::string doc = without(R"("ranking_bias":0,)");
  doc.insert(1, R"("ranking_bias":-7,"launch_working_directory":"/w","description":"d","allow_favorite":false,)");
  const std::string written = text_outcome<SearchResult>(doc);
  EXPECT_NE(written.find(R"("launch_working_directory":"/w")"), std::string::npos) << written;
  EXPECT_NE(written.find(R"("description":"d")"), std::string::npos) << written;
  EXPECT_NE(written.find(R"("ranking_bias":-7,"allow_favorite":false,)"), std::string::npos) << written;
}

TEST(SearchResultJsonTest, ErrorsCarryThePositionOfTheDocument) {
  struct Case {
    std::string input;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"{}", "missing field `id` at line 1 column 2"},
      {"{\n  \"id\": 5\n}", "invalid type: integer `5`, expected a string at line 2 column 9"},
      {"[]", "invalid length 0, expected struct SearchResult with 23 elements at line 1 column 2"},
  };
  for (const Case& c : cases) {
    auto read = json::read_text<SearchResult>(c.input);
    ASSERT_FALSE(read.ok()) << c.input;
    EXPECT_EQ(read.error().message(), c.message);
  }
}

TEST(SearchResultJsonTest, BytesReaderRejectsTextThatIsNotUtf8ButSkipsUnknownValues) {
  std::string bad_title = "{" + kRequiredMembers + "}";
  bad_title.replace(bad_title.find(R"("title":"T")"), 11, "\"title\":\"T\xFF\"");
  auto read = json::read_bytes<SearchResult>(bad_title);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(test::without_position(read.error().message()), "invalid unicode code point");
  EXPECT_EQ(bytes_outcome<SearchResult>(with("\"zz\":\"\xFF\"")), kMinimalWritten);
}

SearchResult rich() {
  SearchResult r;
  r.id = "app:code";
  r.identity = "aumid:code!App";
  r.title = "Code \"insiders\"";
  r.category = ResultCategory::Application;
  r.aliases = {"vscode", ""};
  r.metadata.context = {"editor"};
  r.location = "/usr/share/applications";
  r.launch_target = Path("/usr/bin/code");
  r.launch_arguments = "--new-window";
  r.launch_working_directory = Path("/home/u");
  r.source = AppSourceKind::AppsFolder;
  r.sources = {AppSourceKind::AppsFolder, AppSource::custom("flatpak")};
  r.launch_entries = {LaunchEntry{AppSourceKind::Desktop, Path("/d/code.desktop"), Path("/usr/bin/code"), "", {},
                                  IconSpec::system("/usr/bin/code")}};
  r.actions = {
      Action{Action::OpenDetail{}},
      Action{Action::SwitchWindow{18446744073709551615ull, 4294967295u}},
      Action{Action::Plugin{"p", "a", IconSpec::remote("https://x/i.png")}},
      Action{Action::UpdateSession{{{"b", "2"}, {"a", "1"}}}},
      Action{Action::ContextMenu{ContextMenuAction{
          "admin", "Run as administrator", "", IconSpec::named("shield"),
          ContextMenuBehavior{ContextMenuBehavior::Launch{
              LaunchEntry{AppSourceKind::AppsFolder, Path("/p"), Path("/t"), "", Path("/w"), {}}, true}}}}},
  };
  r.detail = DetailView{"T", "S",
                        {DetailBlock{DetailBlock::Text{"body", "secondary", true}},
                         DetailBlock{DetailBlock::Icon{"g", "c", IconSpec::default_open("/f.pdf")}},
                         DetailBlock{DetailBlock::Error{"e", "retry"}}},
                        {DetailAction{"x", "X", {}}},
                        "plugin",
                        480,
                        true};
  r.description = "Editor";
  r.app_user_model_id = "code!App";
  r.package_metadata = PackageMetadata{"Full", Path("/opt/code"), {}};
  r.icon = IconSpec::system_indexed("/usr/bin/code", -1);
  r.ranking_bias = -3;
  r.allow_favorite = false;
  r.visibility = ResultVisibility::EmptyQueryOnly;
  return r;
}

TEST(SearchResultJsonTest, EveryFieldSurvivesBothFormsAndBothReaders) {
  const SearchResult original = rich();
  auto compact = json::to_compact(original);
  auto pretty = json::to_pretty(original);
  ASSERT_TRUE(compact.ok() && pretty.ok());
  EXPECT_EQ(compact->find('\n'), std::string::npos);
  for (const std::string* text : {&*compact, &*pretty}) {
    auto from_text = json::read_text<SearchResult>(*text);
    auto from_bytes = json::read_bytes<SearchResult>(*text);
    ASSERT_TRUE(from_text.ok()) << from_text.error().message();
    ASSERT_TRUE(from_bytes.ok()) << from_bytes.error().message();
    EXPECT_EQ(*from_text, original);
    EXPECT_EQ(*from_bytes, original);
  }
  // Members are written in declaration order with "metadata" holding only its non-empty list.
  EXPECT_NE(compact->find(R"("aliases":["vscode",""],"metadata":{"context":["editor"]},"location")"),
            std::string::npos);
  EXPECT_NE(compact->find(R"({"UpdateSession":{"updates":{"a":"1","b":"2"}}})"), std::string::npos);
}

TEST(SearchResultJsonTest, RunStopsAtTheFirstRecordThatCannotBeWritten) {
  SearchResult good = rich();
  SearchResult bad = rich();
  bad.launch_target = Path(test::path_without_utf8_form());
  const std::vector<SearchResult> run = {good, bad, good};
  std::string out;
  json::CompactWriter w(out);
  w.begin_array();
  const Status status = serialize_search_results_compact(w, run);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "path contains invalid UTF-8 characters");
  EXPECT_EQ(out.substr(0, 1 + json::to_compact(good)->size()), "[" + *json::to_compact(good));
}

}  // namespace
}  // namespace vemra
