#include "utils/json/describe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "utils/json/json.h"

namespace sample {

namespace json = vemra::json;
using json::field;

struct Item {
  std::string title;
  std::optional<std::string> subtitle;
  uint32_t count = 0;
  std::vector<std::string> tags;
  bool operator==(const Item&) const = default;
};
const json::RecordDesc<Item>& json_descriptor(json::Tag<Item>) {
  static const auto d = json::record<Item>("Item",
      field<&Item::title>("title"),
      field<&Item::subtitle>("subtitle"),
      field<&Item::count>("count").default_value(7),
      field<&Item::tags>("tags").defaulted().omit_when_empty());
  return d;
}

// A default between the last given element and a required one.
struct Three {
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t c = 0;
  bool operator==(const Three&) const = default;
};
const json::RecordDesc<Three>& json_descriptor(json::Tag<Three>) {
  static const auto d = json::record<Three>("Three", field<&Three::a>("a"),
                                            field<&Three::b>("b").defaulted(), field<&Three::c>("c"));
  return d;
}

// Every field from one default instance.
struct Settings {
  bool enabled = false;
  int32_t weight = 0;
  std::size_t limit = 0;
  std::filesystem::path folder;
  bool operator==(const Settings&) const = default;
};
Settings default_settings() { return Settings{true, -1, 50, "/tmp"}; }
const json::RecordDesc<Settings>& json_descriptor(json::Tag<Settings>) {
  static const auto d = json::record<Settings>("Settings",
      field<&Settings::enabled>("enabled"),
      field<&Settings::weight>("weight").omit_when([](const int32_t& w) { return w == 0; }),
      field<&Settings::limit, json::CountCodec>("limit"),
      field<&Settings::folder>("folder")).all_default(&default_settings);
  return d;
}

enum class Visibility : uint8_t { Always, EmptyQueryOnly };
const json::EnumDesc<Visibility>& json_descriptor(json::Tag<Visibility>) {
  static const auto d = json::unit_enum<Visibility>("ResultVisibility", {"Always", "EmptyQueryOnly"});
  return d;
}

struct Prefix {
  std::string prefix;
  bool operator==(const Prefix&) const = default;
};
struct Launch {
  std::string path;
  bool as_admin = false;
  bool operator==(const Launch&) const = default;
};
const json::RecordDesc<Launch>& json_descriptor(json::Tag<Launch>) {
  static const auto d = json::record<Launch>("Launch", field<&Launch::path>("path"),
                                             field<&Launch::as_admin>("as_admin").defaulted());
  return d;
}
struct Switch {
  uint64_t hwnd = 0;
  uint32_t process_id = 0;
  bool operator==(const Switch&) const = default;
};
struct Open {
  bool operator==(const Open&) const = default;
};
struct Named {
  std::string id;
  bool operator==(const Named&) const = default;
};
struct Action : std::variant<Prefix, Launch, Switch, Open, Named> {
  using variant::variant;
};
const json::EnumDesc<Action>& json_descriptor(json::Tag<Action>) {
  static const auto d = json::variant_enum<Action>("Action",
      json::struct_variant("EnterSearchEngine", field<&Prefix::prefix>("prefix")),
      json::newtype("Launch"),
      json::struct_variant("SwitchWindow", field<&Switch::hwnd>("hwnd"),
                           field<&Switch::process_id>("process_id")),
      json::unit("OpenDetail"),
      json::newtype<&Named::id>("Named"));
  return d;
}

struct Resource {
  std::string path;
  bool operator==(const Resource&) const = default;
};
struct Separator {
  bool operator==(const Separator&) const = default;
};
struct IconRef : std::variant<Resource, Named, Separator> {
  using variant::variant;
};
const json::TaggedDesc<IconRef>& json_descriptor(json::Tag<IconRef>) {
  static const auto d = json::tagged_enum<IconRef>("IconRef", "type",
      json::struct_variant("Resource", field<&Resource::path>("path")).with_tag("resource"),
      json::struct_variant("Named", field<&Named::id>("id")).with_tag("named"),
      json::unit("Separator").with_tag("separator"));
  return d;
}

}  // namespace sample

namespace vemra::json {
namespace {

using sample::Action;
using sample::IconRef;
using sample::Item;

struct Case {
  std::string input;
  std::string error;
};

template <class T>
std::string text_error(const std::string& input) {
  auto r = read_text<T>(input);
  return r.ok() ? "<ok>" : r.error().message();
}
template <class T>
std::string value_error(const std::string& input) {
  auto v = parse_text(input);
  if (!v.ok()) return "<bad input> " + v.error().message();
  auto r = from_value<T>(std::move(*v));
  return r.ok() ? "<ok>" : r.error().message();
}
template <class T>
std::string buffered_error(const std::string& input) {
  TextReader reader(input);
  auto b = read_buffered_content(reader);
  if (!b.ok()) return "<bad input> " + b.error().message();
  auto r = from_buffered<T>(std::move(*b));
  return r.ok() ? "<ok>" : r.error().message();
}

TEST(JsonRecords, TextReaderErrorsHaveExactTextsAndPositions) {
  const std::string deep = std::string(1000, '[') + std::string(1000, ']');
  const Case cases[] = {
      {"5", "invalid type: integer `5`, expected struct Item at line 1 column 1"},
      {R"("x")", "invalid type: string \"x\", expected struct Item at line 1 column 3"},
      {R"({"title":"t","title":"u"})", "duplicate field `title` at line 1 column 20"},
      {R"({"subtitle":null,"subtitle":"x","title":"t"})", "duplicate field `subtitle` at line 1 column 27"},
      {R"({"Title":"t","titles":"u"})", "missing field `title` at line 1 column 26"},
      {"{\n  \"count\": 1\n}", "missing field `title` at line 3 column 1"},
      {R"({"title":5})", "invalid type: integer `5`, expected a string at line 1 column 10"},
      {R"({"title":null})", "invalid type: null, expected a string at line 1 column 13"},
      // A bracket where a scalar is due is reported at the bracket.
      {R"({"title":[1]})", "invalid type: sequence, expected a string at line 1 column 10"},
      {R"({"title":{}})", "invalid type: map, expected a string at line 1 column 10"},
      {R"({"title":"t","count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 23"},
      {R"({"title":"t","count":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 31"},
      {R"({"title":"t","count":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 24"},
      {R"({"title":"t","tags":"x"})", "invalid type: string \"x\", expected a sequence at line 1 column 23"},
      {R"({"title":"t","tags":[1]})", "invalid type: integer `1`, expected a string at line 1 column 22"},
      {R"(["t"])", "invalid length 1, expected struct Item with 4 elements at line 1 column 5"},
      {R"(["t",null,1,[],5])", "trailing characters at line 1 column 16"},
      {R"(["t",null,1,[],])", "trailing comma at line 1 column 16"},
      {R"({"title":"t","x":)" + deep + "}", "<ok>"},
      {R"({"title":"t","x":[1,]})", "trailing comma at line 1 column 21"},
      {R"({"\u0074itle":"t"})", "<ok>"},
      {R"(["t",null])", "<ok>"},
      {R"({"title":"t"} x)", "trailing characters at line 1 column 15"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_error<Item>(c.input), c.error) << c.input;

  EXPECT_EQ(text_error<sample::Three>("[1]"),
            "invalid length 2, expected struct Three with 3 elements at line 1 column 3");
  EXPECT_EQ(text_error<sample::Three>("[1,2]"),
            "invalid length 2, expected struct Three with 3 elements at line 1 column 5");
}

TEST(JsonRecords, ReadsFieldsWithDefaultsAndAbsence) {
  const Item a = *read_text<Item>(R"({"extra":{"k":[1,{"z":null}]},"title":"t","subtitle":null})");
  EXPECT_EQ(a, (Item{"t", std::nullopt, 7, {}}));
  const Item b = *read_text<Item>(R"(["t","s",2,["x","y"]])");
  EXPECT_EQ(b, (Item{"t", "s", 2, {"x", "y"}}));
  EXPECT_EQ(*read_text<Item>(R"(["t",null])"), (Item{"t", std::nullopt, 7, {}}));
}

TEST(JsonRecords, BytesReaderChecksKeptTextsOnly) {
  EXPECT_EQ(read_bytes<Item>("{\"title\":\"\xff\"}").error().message(),
            "invalid unicode code point at line 1 column 12");
  EXPECT_TRUE(read_bytes<Item>("{\"title\":\"t\",\"x\":\"\xff\"}").ok());
  EXPECT_TRUE(read_text<Item>("{\"title\":\"\xff\"}").ok());
}

TEST(JsonRecords, ValueReaderErrorsHaveNoPositionAndFollowKeyOrder) {
  const Case cases[] = {
      {"5", "invalid type: integer `5`, expected struct Item"},
      {"{}", "missing field `title`"},
      {R"({"title":"t","count":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"title":5,"count":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"(["t",null,1,[],5])", "invalid length 5, expected fewer elements in array"},
      {R"(["t"])", "invalid length 1, expected struct Item with 4 elements"},
      {R"({"title":"a","title":"b"})", "<ok>"},  // the parsed value holds the later member only
  };
  for (const Case& c : cases) EXPECT_EQ(value_error<Item>(c.input), c.error) << c.input;
  EXPECT_EQ(from_value<Item>(*parse_text(R"({"title":"a","title":"b"})"))->title, "b");
  // A buffered tree keeps repeated keys, so the record rules see them.
  EXPECT_EQ(buffered_error<Item>(R"({"title":"a","title":"b"})"), "duplicate field `title`");
}

TEST(JsonRecords, WritersFollowDeclarationOrderAndOmitRules) {
  const Item item{"t\"1", std::nullopt, 3, {}};
  EXPECT_EQ(*to_compact(item), R"({"title":"t\"1","subtitle":null,"count":3})");
  const Item tagged{"t", "s", 0, {"a"}};
  EXPECT_EQ(*to_pretty(tagged),
            "{\n  \"title\": \"t\",\n  \"subtitle\": \"s\",\n  \"count\": 0,\n  \"tags\": [\n    \"a\"\n  ]\n}");
  EXPECT_EQ(value_to_compact(*to_value(tagged)), R"({"count":0,"subtitle":"s","tags":["a"],"title":"t"})");
  for (const Item& i : {item, tagged}) {
    EXPECT_EQ(*read_text<Item>(*to_pretty(i)), i);
    EXPECT_EQ(*read_bytes<Item>(*to_compact(i)), i);
    EXPECT_EQ(*from_value<Item>(*to_value(i)), i);
  }
}

TEST(JsonRecords, RecordDefaultsComeFromOneInstance) {
  using sample::Settings;
  EXPECT_EQ(*read_text<Settings>("{}"), sample::default_settings());
  EXPECT_EQ(*read_text<Settings>("[false]"), (Settings{false, -1, 50, "/tmp"}));
  EXPECT_EQ(*from_value<Settings>(*parse_text(R"({"limit":3})")), (Settings{true, -1, 3, "/tmp"}));
  EXPECT_EQ(text_error<Settings>(R"({"limit":-3})"),
            "invalid value: integer `-3`, expected usize at line 1 column 11");
  EXPECT_EQ(text_error<Settings>(R"({"folder":1})"),
            "invalid type: integer `1`, expected path string at line 1 column 11");
  EXPECT_EQ(*to_compact(Settings{true, 0, 1, "/a"}), R"({"enabled":true,"limit":1,"folder":"/a"})");
#ifdef _WIN32
  const std::filesystem::path unpaired(std::wstring(L"C:\\a") + wchar_t(0xD800));
#else
  const std::filesystem::path unpaired("/a\xff");
#endif
  EXPECT_EQ(to_compact(Settings{true, 0, 1, unpaired}).error().message(),
            "path contains invalid UTF-8 characters");
  const Settings accented{true, 5, 1, std::filesystem::path(u8"/d\u00e9j\u00e0")};
  EXPECT_EQ(*read_bytes<Settings>(*to_compact(accented)), accented);
}

TEST(JsonEnums, TextReaderFormsAndErrors) {
  const Case cases[] = {
      {R"("OpenDetail")", "<ok>"},
      {R"({"OpenDetail":null})", "<ok>"},
      {R"( { "OpenDetail" : null } )", "<ok>"},
      {R"({"OpenDetail":1})", "invalid type: integer `1`, expected unit at line 1 column 15"},
      {R"({"OpenDetail":null,"OpenDetail":null})", "expected value at line 1 column 19"},
      {R"({"OpenDetail":null)", "EOF while parsing an object at line 1 column 18"},
      {"{}", "expected value at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{1:null}", "key must be a string at line 1 column 2"},
      {"null", "expected value at line 1 column 1"},
      {"3", "expected value at line 1 column 1"},
      {R"(["OpenDetail"])", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"("Launch")", "invalid type: unit variant, expected newtype variant at line 1 column 8"},
      {R"("SwitchWindow")", "invalid type: unit variant, expected struct variant at line 1 column 14"},
      {R"("openDetail")",
       "unknown variant `openDetail`, expected one of `EnterSearchEngine`, `Launch`, `SwitchWindow`, "
       "`OpenDetail`, `Named` at line 1 column 12"},
      {R"({"SwitchWindow":[1]})",
       "invalid length 1, expected struct variant Action::SwitchWindow with 2 elements at line 1 column 19"},
      {R"({"EnterSearchEngine":[]})",
       "invalid length 0, expected struct variant Action::EnterSearchEngine with 1 element at line 1 column 23"},
      {R"({"SwitchWindow":5})",
       "invalid type: integer `5`, expected struct variant Action::SwitchWindow at line 1 column 17"},
      {R"({"SwitchWindow":{"hwnd":1}})", "missing field `process_id` at line 1 column 26"},
      {R"({"Launch":{"path":"p"}})", "<ok>"},
      {R"({"Named":"w"})", "<ok>"},
      {R"({"Named":null})", "invalid type: null, expected a string at line 1 column 13"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_error<Action>(c.input), c.error) << c.input;

  EXPECT_EQ(text_error<sample::Visibility>(R"("Never")"),
            "unknown variant `Never`, expected `Always` or `EmptyQueryOnly` at line 1 column 7");
  EXPECT_EQ(*read_text<sample::Visibility>(R"({"EmptyQueryOnly":null})"),
            sample::Visibility::EmptyQueryOnly);
}

TEST(JsonEnums, ValueReaderFormsAndErrors) {
  const Case cases[] = {
      {R"({"OpenDetail":null,"Launch":{"path":"p"}})",
       "invalid value: map, expected map with a single key"},
      {"{}", "invalid value: map, expected map with a single key"},
      {"5", "invalid type: integer `5`, expected string or map"},
      {R"("Launch")", "invalid type: unit variant, expected newtype variant"},
      {R"({"OpenDetail":true})", "invalid type: boolean `true`, expected unit"},
      {R"({"SwitchWindow":[1,2,3]})", "invalid length 3, expected fewer elements in array"},
      {R"({"Nope":null})",
       "unknown variant `Nope`, expected one of `EnterSearchEngine`, `Launch`, `SwitchWindow`, "
       "`OpenDetail`, `Named`"},
      {R"({"OpenDetail":null})", "<ok>"},
      {R"("OpenDetail")", "<ok>"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_error<Action>(c.input), c.error) << c.input;
}

TEST(JsonEnums, WrittenFormsReadBackWithEveryReader) {
  const std::vector<Action> actions = {
      sample::Open{}, sample::Launch{"p", true}, sample::Switch{1, 2}, sample::Prefix{"w "},
      sample::Named{"x"}};
  EXPECT_EQ(*to_compact(actions),
            R"(["OpenDetail",{"Launch":{"path":"p","as_admin":true}},)"
            R"({"SwitchWindow":{"hwnd":1,"process_id":2}},{"EnterSearchEngine":{"prefix":"w "}},)"
            R"({"Named":"x"}])");
  EXPECT_EQ(*to_pretty(std::vector<Action>{sample::Named{"x"}, sample::Open{}}),
            "[\n  {\n    \"Named\": \"x\"\n  },\n  \"OpenDetail\"\n]");
  EXPECT_EQ(*read_text<std::vector<Action>>(*to_pretty(actions)), actions);
  EXPECT_EQ(*read_bytes<std::vector<Action>>(*to_compact(actions)), actions);
  EXPECT_EQ(*from_value<std::vector<Action>>(*to_value(actions)), actions);
}

TEST(JsonTaggedEnums, TextReaderBuffersMembersAroundTheTag) {
  EXPECT_EQ(*read_text<IconRef>(R"({"path":"a","x":[1],"type":"resource"})"),
            IconRef(sample::Resource{"a"}));
  EXPECT_EQ(*read_text<IconRef>(R"(["named","weather"])"), IconRef(sample::Named{"weather"}));
  EXPECT_EQ(*read_text<IconRef>(R"({"type":"separator","x":1})"), IconRef(sample::Separator{}));
  const Case cases[] = {
      {R"({"type":"File"})",
       "unknown variant `File`, expected one of `resource`, `named`, `separator` at line 1 column 14"},
      {R"({"Type":"named","id":"w"})", "missing field `type` at line 1 column 25"},
      {R"({"type":"named"})", "missing field `id` at line 1 column 16"},
      {R"({"type":"named","id":5})", "invalid type: integer `5`, expected a string at line 1 column 23"},
      {R"({"type":"named","type":"named"})", "duplicate field `type` at line 1 column 22"},
      {R"({"type":"named","id":"a","id":"b"})", "duplicate field `id` at line 1 column 34"},
      {R"({"type":2})", "invalid type: integer `2`, expected variant identifier at line 1 column 9"},
      {R"("x")", "invalid type: string \"x\", expected internally tagged enum IconRef at line 1 column 3"},
      {R"(["named"])",
       "invalid length 0, expected struct variant IconRef::Named with 1 element at line 1 column 9"},
      {"[]", "missing field `type` at line 1 column 2"},
      {R"(["named","a","b"])", "invalid length 2, expected 1 element in sequence at line 1 column 17"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_error<IconRef>(c.input), c.error) << c.input;
}

TEST(JsonTaggedEnums, TreeReadersDifferOnlyInTagTypes) {
  EXPECT_EQ(*from_buffered<IconRef>(*read_buffered_content(*std::make_unique<TextReader>(
                R"({"type":1,"id":"weather"})"))),
            IconRef(sample::Named{"weather"}));
  EXPECT_EQ(buffered_error<IconRef>(R"({"type":3})"),
            "invalid value: integer `3`, expected variant index 0 <= i < 3");
  EXPECT_EQ(buffered_error<IconRef>("null"), "invalid type: null, expected internally tagged enum IconRef");
  EXPECT_EQ(value_error<IconRef>(R"({"type":1,"id":"w"})"),
            "invalid type: integer `1`, expected variant identifier");
  EXPECT_EQ(value_error<IconRef>(R"({"id":"w","type":"named"})"), "<ok>");
  EXPECT_EQ(value_error<IconRef>(R"(["named"])"),
            "invalid length 0, expected struct variant IconRef::Named with 1 element");
  EXPECT_EQ(*to_compact(IconRef(sample::Named{"w"})), R"({"type":"named","id":"w"})");
  EXPECT_EQ(*to_compact(IconRef(sample::Separator{})), R"({"type":"separator"})");
}

TEST(JsonTaggedEnums, BufferingCountsAgainstTheNestingBudget) {
  // Inside a tagged enumeration every member is buffered, so depth counts.
  std::string deep = R"({"type":"separator","x":)" + std::string(127, '[') + std::string(127, ']') + "}";
  EXPECT_EQ(text_error<IconRef>(deep), "recursion limit exceeded at line 1 column 151");
  std::string ok = R"({"type":"separator","x":)" + std::string(126, '[') + std::string(126, ']') + "}";
  EXPECT_EQ(text_error<IconRef>(ok), "<ok>");
}

TEST(JsonLeaves, SharedReadersOfSingleValues) {
  struct LeafCase {
    std::string input;
    std::string error;
  };
  auto count = [](const std::string& in) {
    TextReader r(in);
    auto v = json_text_read_count(r);
    return v.ok() ? std::to_string(*v) : v.error().message();
  };
  EXPECT_EQ(count("0"), "0");
  EXPECT_EQ(count("-1"), "invalid value: integer `-1`, expected usize at line 1 column 2");
  EXPECT_EQ(count("1.0"), "invalid type: floating point `1.0`, expected usize at line 1 column 3");
  EXPECT_EQ(count("18446744073709551616"),
            "invalid type: floating point `1.8446744073709552e19`, expected usize at line 1 column 20");
  EXPECT_EQ(count("\"5\""), "invalid type: string \"5\", expected usize at line 1 column 3");

  auto boolean = [](const std::string& in) {
    TextReader r(in);
    auto v = json_text_read_bool_value(r);
    return v.ok() ? std::string(*v ? "true" : "false") : v.error().message();
  };
  EXPECT_EQ(boolean(" false"), "false");
  EXPECT_EQ(boolean("trxe"), "expected ident at line 1 column 3");
  EXPECT_EQ(boolean("1"), "invalid type: integer `1`, expected a boolean at line 1 column 1");

  TextReader map_reader(R"({"a":"1","b":"2","a":"3"})");
  EXPECT_EQ(*json_text_read_string_map(map_reader),
            (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));
  TextReader bad_map(R"({"a":1})");
  EXPECT_EQ(json_text_read_string_map(bad_map).error().message(),
            "invalid type: integer `1`, expected a string at line 1 column 6");
  TextReader list_reader(R"(["a",true])");
  EXPECT_EQ(json_text_read_string_list(list_reader).error().message(),
            "invalid type: boolean `true`, expected a string at line 1 column 9");
  EXPECT_EQ(string_list_from_value(Value("x")).error().message(),
            "invalid type: string \"x\", expected a sequence");

  TextReader unit(R"(: {})");
  ASSERT_TRUE(unit.expect_colon().ok());
  EXPECT_EQ(read_unit_payload(unit).error().message(),
            "invalid type: map, expected unit at line 1 column 3");
  TextReader colon(R"(  "k" 5)");
  std::string_view key;
  ASSERT_TRUE(colon.read_string(key).ok());
  EXPECT_EQ(read_after_colon_u32(colon).error().message(), "expected `:` at line 1 column 7");
  TextReader colon2(R"(: 7)");
  EXPECT_EQ(*read_after_colon_u64(colon2), 7u);

  using Pair = std::pair<uint32_t, std::string>;
  EXPECT_EQ(text_error<Pair>("[1]"), "invalid length 1, expected a tuple of size 2 at line 1 column 3");
  EXPECT_EQ(text_error<Pair>(R"([1,"a",2])"), "trailing characters at line 1 column 8");
  EXPECT_EQ(text_error<Pair>("{}"), "invalid type: map, expected a tuple of size 2 at line 1 column 1");
  EXPECT_EQ(value_error<Pair>(R"([1,"a",2])"), "invalid length 3, expected fewer elements in array");
}

}  // namespace
}  // namespace vemra::json
