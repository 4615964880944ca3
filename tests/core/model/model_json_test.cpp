/*
 * Fixes the JSON forms of the model types, from small enums and icons up to actions and detail
 * views. A table of inputs goes through expect_outcomes, which runs every input through the text
 * reader and the bytes reader, writes the value back in compact form and compares that text or the
 * error message. Icon references are handled apart, since they are compared as values and are read
 * from text, from a parsed value and from buffered content. Separate tests cover the pretty layout
 * and writes that must fail because of a path.
 */
#include "core/model/model_json.h"

#include <gtest/gtest.h>

#include "support/user_folders.h"

#include "json_test_support.h"

namespace vemra {
namespace {

using test::bytes_outcome;
using test::pretty;
using test::text_outcome;

// One string serves for success and failure, as in the helpers: a case that should read lists the
// normalized text, and a case that should fail lists the message.
struct Case {
  std::string input;
  std::string expected;  // the compact text read back, or the error without its position
};

// Runs each case through both readers and expects the same outcome, down to the wording of errors.
// A difference between the two readers therefore fails here even if each result would be
// reasonable alone. Positions are cut off first, so the cases need not count columns.
template <class T>
void expect_outcomes(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(text_outcome<T>(c.input), c.expected) << "text reader: " << c.input;
    EXPECT_EQ(bytes_outcome<T>(c.input), c.expected) << "bytes reader: " << c.input;
  }
}

// The order of the names is part of the message. Custom is listed last although it needs a
// payload.
const std::string kAppSourceNameList =
    "one of `AppsFolder`, `Package`, `StartMenu`, `Desktop`, `ControlPanel`, `ExecutionAlias`, `Shortcut`, "
    "`CustomDirectories`, `Custom`";

TEST(ModelJsonTest, AppSourceForms) {
  // A kind without payload reads as a plain string or as an object with null, and is written as
  // the string. Custom needs the object with a string inside, so the bare word fails with a
  // message about the variant form, while an unknown word lists the names. An object must have
  // exactly one member: none or two give the same error as a number or an array.
  expect_outcomes<AppSource>({
      {R"("Desktop")", R"("Desktop")"},
      {R"( { "Desktop" : null } )", R"("Desktop")"},
      {R"({"Custom":"abc"})", R"({"Custom":"abc"})"},
      {R"({"Custom":""})", R"({"Custom":""})"},
      {R"({"Custom":"q\"b\\n\nx"})", R"({"Custom":"q\"b\\n\nx"})"},
      {R"("Custom")", "invalid type: unit variant, expected newtype variant"},
      {R"("desktop")", "unknown variant `desktop`, expected " + kAppSourceNameList},
      {R"("PackagedApps")", "unknown variant `PackagedApps`, expected " + kAppSourceNameList},
      {R"({"Custom":null})", "invalid type: null, expected a string"},
      {R"({"Custom":5})", "invalid type: integer `5`, expected a string"},
      {R"({"Desktop":1})", "invalid type: integer `1`, expected unit"},
      {R"({})", "expected value"},
      {R"({"Desktop":null,"Shortcut":null})", "expected value"},
      {R"(null)", "expected value"},
      {R"(3)", "expected value"},
      {R"(["Desktop"])", "expected value"},
  });
  // In the pretty form the object of a custom source is spread over lines, while a kind without
  // payload stays a bare string.
  EXPECT_EQ(pretty(AppSource::custom("abc")), "{\n  \"Custom\": \"abc\"\n}");
  EXPECT_EQ(pretty(AppSource(AppSourceKind::Shortcut)), "\"Shortcut\"");
}

// A single source is not taken as a list of one; the brackets are required even then.
TEST(ModelJsonTest, AppSourceListMustBeAnArray) {
  expect_outcomes<std::vector<AppSource>>({
      {R"([])", "[]"},
      {R"(["StartMenu",{"Custom":"x"}])", R"(["StartMenu",{"Custom":"x"}])"},
      {R"("StartMenu")", R"(invalid type: string "StartMenu", expected a sequence)"},
  });
}

TEST(ModelJsonTest, CategoryVisibilityAndDiscoverySourceNames) {
  // The error for an unknown name lists every accepted one in order, so adding a category changes
  // the expected message here.
  expect_outcomes<ResultCategory>({
      {R"("Website")", R"("Website")"},
      {R"({"Website":null})", R"("Website")"},
      {R"({"Website":"x"})", R"(invalid type: string "x", expected unit)"},
      {R"("Calc")", "unknown variant `Calc`, expected one of `Unclassified`, `Application`, `Game`, `Website`, "
                    "`Calculator`, `ControlPanel`, `Settings`, `Document`, `Bookmark`, `Window`, `Command`, `Other`"},
  });
  // With two names the message joins them by "or"; longer lists use "one of".
  expect_outcomes<ResultVisibility>({
      {R"("EmptyQueryOnly")", R"("EmptyQueryOnly")"},
      {R"("Never")", "unknown variant `Never`, expected `Always` or `EmptyQueryOnly`"},
  });
  // Package belongs to AppSource and PackagedApps to DiscoverySource, so each type refuses the
  // other's word.
  expect_outcomes<DiscoverySource>({
      {R"("PackagedApps")", R"("PackagedApps")"},
      {R"("Folder")", "unknown variant `Folder`, expected one of `AppsFolder`, `PackagedApps`, `StoreApps`, "
                      "`StartMenu`, `Desktop`, `ControlPanel`, `CustomDirectories`"},
      {R"("Package")", "unknown variant `Package`, expected one of `AppsFolder`, `PackagedApps`, `StoreApps`, "
                       "`StartMenu`, `Desktop`, `ControlPanel`, `CustomDirectories`"},
  });
}

const std::string kIconNameList =
    "one of `Calculator`, `Resource`, `System`, `SystemIndexed`, `DefaultOpen`, `Named`, `Remote`";

TEST(ModelJsonTest, IconSpecForms) {
  // Reading as an optional lets null stand for no icon. SystemIndexed accepts an object with its
  // members in any order or an array of path and index, and is written as an object with the path
  // first. Its index must be a whole 32-bit number: 2147483648 is one too large, and 3.0 is
  // refused although it has no fraction. Errors for file locations say path string and those for
  // names say string, so the table also tells which kind of value each variant holds.
  expect_outcomes<std::optional<IconSpec>>({
      {R"(null)", "null"},
      {R"("Calculator")", R"("Calculator")"},
      {R"({"Calculator":null})", R"("Calculator")"},
      {R"({"Calculator":1})", "invalid type: integer `1`, expected unit"},
      {R"({"Resource":"/a.svg"})", R"({"Resource":"/a.svg"})"},
      {R"({"System":"/usr/bin/x"})", R"({"System":"/usr/bin/x"})"},
      {R"({"DefaultOpen":"https://x/"})", R"({"DefaultOpen":"https://x/"})"},
      {R"({"Named":""})", R"({"Named":""})"},
      {R"({"Remote":"https://i/x.png"})", R"({"Remote":"https://i/x.png"})"},
      {R"({"SystemIndexed":{"index":3,"path":"/a","x":[1]}})", R"({"SystemIndexed":{"path":"/a","index":3}})"},
      {R"({"SystemIndexed":["/a",-2]})", R"({"SystemIndexed":{"path":"/a","index":-2}})"},
      {R"({"SystemIndexed":["/a"]})",
       "invalid length 1, expected struct variant IconSpec::SystemIndexed with 2 elements"},
      {R"({"SystemIndexed":["/a",1,2]})", "trailing characters"},
      {R"({"SystemIndexed":{"index":1}})", "missing field `path`"},
      {R"({"SystemIndexed":{"path":"/a"}})", "missing field `index`"},
      {R"({"SystemIndexed":{"path":"/a","path":"/b","index":1}})", "duplicate field `path`"},
      {R"({"SystemIndexed":{"path":"/a","index":2147483648}})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"SystemIndexed":{"path":"/a","index":3.0}})", "invalid type: floating point `3.0`, expected i32"},
      {R"({"SystemIndexed":"/a"})", R"(invalid type: string "/a", expected struct variant IconSpec::SystemIndexed)"},
      {R"("Resource")", "invalid type: unit variant, expected newtype variant"},
      {R"("SystemIndexed")", "invalid type: unit variant, expected struct variant"},
      {R"("calculator")", "unknown variant `calculator`, expected " + kIconNameList},
      {R"({"Resource":5})", "invalid type: integer `5`, expected path string"},
      {R"({"Named":5})", "invalid type: integer `5`, expected a string"},
      {R"({"Named":"a","Remote":"b"})", "expected value"},
      {R"({})", "expected value"},
      {R"(5)", "expected value"},
      {R"(["Calculator"])", "expected value"},
      {R"(true)", "expected value"},
  });
}

TEST(ModelJsonTest, IconSpecPrettyForm) {
  // The path comes before the index, and each level is indented by two spaces.
  EXPECT_EQ(pretty(IconSpec::system_indexed("/i", 2)),
            "{\n  \"SystemIndexed\": {\n    \"path\": \"/i\",\n    \"index\": 2\n  }\n}");
  EXPECT_EQ(pretty(IconSpec::named("weather")), "{\n  \"Named\": \"weather\"\n}");
  EXPECT_EQ(pretty(IconSpec::calculator()), "\"Calculator\"");
}

// Paths are not repaired as plain texts are, because changed bytes would point to another file.
TEST(ModelJsonTest, IconWithNonUtf8PathCannotBeWritten) {
  const std::filesystem::path bad = test::path_without_utf8_form();
  // Goes through each path-carrying variant, as each writes its path on its own.
  for (const IconSpec& icon : {IconSpec::resource(bad), IconSpec::system(bad), IconSpec::system_indexed(bad, 0)}) {
    const auto written = json::to_compact(icon);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message(), "path contains invalid UTF-8 characters");
  }
}

TEST(ModelJsonTest, ReadSystemIconCopiesShareThePath) {
  auto icon = json::read_text<IconSpec>(R"({"System":"/usr/bin/x"})");
  ASSERT_TRUE(icon.ok());
  // Both objects stay alive during the comparison, so equal addresses mean one shared path and
  // cannot come from reused memory. A copy that duplicated the path would fail here.
  const IconSpec copy = *icon;
  EXPECT_EQ(copy.get_if<IconSpec::System>()->path.get(), icon->get_if<IconSpec::System>()->path.get());
}

// ---- icon references ----

struct RefCase {
  std::string input;
  // Empty both for a JSON null that reads as no icon and for cases where an error is expected; the
  // error text tells the two apart.
  std::optional<IconRef> expected;
  std::string error;  // when not empty, the error without its position
};

// Returns an empty string when the read matches an expected value, and otherwise a text that says
// what happened. Callers compare the result with the expected error, which is empty for cases that
// should read, so one comparison covers both kinds.
std::string ref_outcome(const Result<std::optional<IconRef>>& r, const std::optional<IconRef>& expected,
                        const std::string& error) {
  // A read that succeeds where an error was expected returns a word that differs from each listed
  // message, so the comparison fails and shows why.
  if (!error.empty()) return r.ok() ? "read" : test::without_position(r.error().message());
  if (!r.ok()) return r.error().message();
  return *r == expected ? "" : "different value";
}

// The order also gives the variant numbers used for buffered content, where resource is 0 and
// named is 3.
const std::string kTags = "one of `resource`, `file`, `system`, `named`, `remote`";

TEST(ModelJsonTest, IconRefFromManifestText) {
  // Here the tag sits among the fields, and it may come after them, as in the case that starts
  // with the path. Tag and member names are matched with their letter case, so Type counts as
  // unknown and the tag as absent. In an array the tag is the first element and the lengths in
  // errors count what follows: the lone tag gives length 0, and a tag with two texts gives length
  // 2.
  const std::vector<RefCase> cases = {
      {R"(null)", std::nullopt, ""},
      {R"({"type":"resource","path":"icons/a.svg"})", IconRef{IconRef::Resource{"icons/a.svg"}}, ""},
      {R"({"path":"a","x":{"y":1},"type":"file"})", IconRef{IconRef::File{"a"}}, ""},
      {R"({"type":"system","target":"/usr/bin/x"})", IconRef{IconRef::System{"/usr/bin/x"}}, ""},
      {R"({"type":"remote","url":""})", IconRef{IconRef::Remote{""}}, ""},
      {R"(["named","weather"])", IconRef{IconRef::Named{"weather"}}, ""},
      {R"({"type":"File","path":"a"})", std::nullopt, "unknown variant `File`, expected " + kTags},
      {R"({"Type":"file","path":"a"})", std::nullopt, "missing field `type`"},
      {R"({"type":"file"})", std::nullopt, "missing field `path`"},
      {R"({"type":"file","path":5})", std::nullopt, "invalid type: integer `5`, expected a string"},
      {R"({"type":2,"target":"x"})", std::nullopt, "invalid type: integer `2`, expected variant identifier"},
      {R"({"type":"file","type":"file","path":"a"})", std::nullopt, "duplicate field `type`"},
      {R"({"type":"file","path":"a","path":"b"})", std::nullopt, "duplicate field `path`"},
      {R"("x")", std::nullopt, R"(invalid type: string "x", expected internally tagged enum IconRef)"},
      {R"(["named"])", std::nullopt, "invalid length 0, expected struct variant IconRef::Named with 1 element"},
      {R"([])", std::nullopt, "missing field `type`"},
      {R"(["named","a","b"])", std::nullopt, "invalid length 2, expected 1 element in sequence"},
  };
  for (const RefCase& c : cases) {
    json::TextReader r(c.input);
    // Reads one value and leaves the reader behind it; what comes next is for the caller to check.
    auto read = deserialize_icon_ref_text(r);
    // The end is checked after a successful read, so an error inside the value is kept and not
    // hidden by a second one about the rest of the text.
    if (read.ok()) {
      const Status end = r.finish();
      if (!end.ok()) read = end.error();
    }
    EXPECT_EQ(ref_outcome(read, c.expected, c.error), c.error) << c.input;
  }
}

// The same input can have different results here. Buffered content accepts a number as the tag and
// takes it as a variant index, while a parsed value insists on a name. Null is no icon for the
// value reader but an error for the content reader, whose result has no empty state.
TEST(ModelJsonTest, IconRefFromReplyValueAndFromBufferedContent) {
  // Both helpers use the result without looking at its status, so each input in the table must be
  // valid JSON.
  const auto value = [](std::string_view text) { return *json::parse_text(text); };
  const auto buffered = [](std::string_view text) {
    json::TextReader r(text);
    return *json::read_buffered_content(r);
  };
  // Holds two expected outcomes for one input, so the places where the readers part stand side by
  // side.
  struct ValueCase {
    std::string input;
    std::optional<IconRef> from_value;
    std::string value_error;
    std::optional<IconRef> from_content;
    std::string content_error;
  };
  const IconRef weather{IconRef::Named{"weather"}};
  // Index 3 selects named, the fourth of five tags counted from 0, and so gives the weather icon
  // from content. Index 5 is the first one out of range.
  const std::vector<ValueCase> cases = {
      {R"({"type":"named","id":"weather"})", weather, "", weather, ""},
      {R"({"type":3,"id":"weather"})", std::nullopt, "invalid type: integer `3`, expected variant identifier", weather,
       ""},
      {R"({"type":5,"id":"weather"})", std::nullopt, "invalid type: integer `5`, expected variant identifier",
       std::nullopt, "invalid value: integer `5`, expected variant index 0 <= i < 5"},
      {R"(null)", std::nullopt, "", std::nullopt, "invalid type: null, expected internally tagged enum IconRef"},
      {R"(true)", std::nullopt, "invalid type: boolean `true`, expected internally tagged enum IconRef", std::nullopt,
       "invalid type: boolean `true`, expected internally tagged enum IconRef"},
  };
  for (const ValueCase& c : cases) {
    EXPECT_EQ(ref_outcome(icon_ref_from_value(value(c.input)), c.from_value, c.value_error), c.value_error)
        << "value: " << c.input;
    auto content = icon_ref_from_content(buffered(c.input));
    // The content reader returns a plain reference, not an optional one, so its result is wrapped
    // before ref_outcome can judge it. An error is passed on unchanged.
    const Result<std::optional<IconRef>> as_optional =
        content.ok() ? Result<std::optional<IconRef>>(std::optional<IconRef>(*content))
                     : Result<std::optional<IconRef>>(content.error());
    EXPECT_EQ(ref_outcome(as_optional, c.from_content, c.content_error), c.content_error) << "content: " << c.input;
  }
}

// ---- metadata and launch entries ----

TEST(ModelJsonTest, SearchMetadataForms) {
  // Each of the lists may be absent, and an empty one is not written, so {} and [] both come back
  // as {}. Inside a list nothing is cleaned up: empty strings and repeats stay. Null is no
  // substitute for an empty list. In array form the first element is the keywords, and a fourth
  // element is one too many.
  expect_outcomes<SearchMetadata>({
      {R"({})", "{}"},
      {R"([])", "{}"},
      {R"([["a"]])", R"({"keywords":["a"]})"},
      {R"({"technical":["t"],"keywords":[]})", R"({"technical":["t"]})"},
      {R"({"Keywords":["a"]})", "{}"},
      {R"({"keywords":["a",""],"context":["a","a"]})", R"({"keywords":["a",""],"context":["a","a"]})"},
      {R"(null)", "invalid type: null, expected struct SearchMetadata"},
      {R"({"keywords":null})", "invalid type: null, expected a sequence"},
      {R"({"keywords":[1]})", "invalid type: integer `1`, expected a string"},
      {R"({"keywords":["a"],"keywords":["b"]})", "duplicate field `keywords`"},
      {R"([[],[],[],[]])", "trailing characters"},
  });
}

TEST(ModelJsonTest, PackageMetadataForms) {
  // All three members may be left out of an object and are then written as null, in a fixed order
  // whatever the input had. An array is stricter: it must have all three elements, even when they
  // are null. A repeated member is an error even if its first value was null, so the reader has to
  // remember that it saw the name, not just whether a value is set.
  expect_outcomes<std::optional<PackageMetadata>>({
      {R"(null)", "null"},
      {R"({})", R"({"full_name":null,"install_location":null,"identity_name":null})"},
      {R"([null,null,null])", R"({"full_name":null,"install_location":null,"identity_name":null})"},
      {R"({"identity_name":"I","full_name":"F","install_location":"/opt/x"})",
       R"({"full_name":"F","install_location":"/opt/x","identity_name":"I"})"},
      {R"([null,null])", "invalid length 2, expected struct PackageMetadata with 3 elements"},
      {R"({"full_name":null,"full_name":"x"})", "duplicate field `full_name`"},
      {R"({"install_location":5})", "invalid type: integer `5`, expected path string"},
      {R"(7)", "invalid type: integer `7`, expected struct PackageMetadata"},
  });
}

TEST(ModelJsonTest, LaunchEntryForms) {
  // The working directory and the icon are optional but written differently: an absent directory
  // becomes null, while an absent icon leaves no member. In array form the icon may be dropped but
  // the directory may not, so five elements read and four fail with length 4. Errors inside the
  // source come through unchanged, as the bare Custom shows.
  expect_outcomes<LaunchEntry>({
      {R"({"source":"Desktop","path":"/p","target":"/t","arguments":""})",
       R"({"source":"Desktop","path":"/p","target":"/t","arguments":"","working_directory":null})"},
      {R"({"icon":"Calculator","arguments":"-x","working_directory":"/w","target":"/t","path":"/p","source":"Shortcut"})",
       R"({"source":"Shortcut","path":"/p","target":"/t","arguments":"-x","working_directory":"/w","icon":"Calculator"})"},
      {R"(["Desktop","/p","/t","",null])",
       R"({"source":"Desktop","path":"/p","target":"/t","arguments":"","working_directory":null})"},
      {R"(["Desktop","/p","/t","",null,{"Named":"n"}])",
       R"({"source":"Desktop","path":"/p","target":"/t","arguments":"","working_directory":null,"icon":{"Named":"n"}})"},
      {R"(["Desktop","/p","/t",""])", "invalid length 4, expected struct LaunchEntry with 6 elements"},
      {R"(["Desktop","/p","/t","",null,null,1])", "trailing characters"},
      {R"({"path":"/p","target":"/t"})", "missing field `source`"},
      {R"({"source":"Desktop","path":"/p","target":"/t"})", "missing field `arguments`"},
      {R"({"source":"Desktop","path":"/p","target":"/t","arguments":"","working_directory":null,"working_directory":null})",
       "duplicate field `working_directory`"},
      {R"({"source":"Desktop","path":5,"target":"/t","arguments":""})", "invalid type: integer `5`, expected path string"},
      {R"({"source":"Desktop","path":"/p","target":"/t","arguments":null})", "invalid type: null, expected a string"},
      {R"({"source":"Custom","path":"/p","target":"/t","arguments":""})",
       "invalid type: unit variant, expected newtype variant"},
      {R"(null)", "invalid type: null, expected struct LaunchEntry"},
  });
}

TEST(ModelJsonTest, LaunchEntryPrettyForm) {
  // Sets each field, including both optionals, so the expected text shows the complete member
  // order and two levels of nested objects below the icon.
  const LaunchEntry entry{AppSource::custom("x"), Path("/p"), Path("/t"), "-a", Path("/w"),
                          IconSpec::system_indexed("/i", 2)};
  EXPECT_EQ(pretty(entry),
            "{\n"
            "  \"source\": {\n"
            "    \"Custom\": \"x\"\n"
            "  },\n"
            "  \"path\": \"/p\",\n"
            "  \"target\": \"/t\",\n"
            "  \"arguments\": \"-a\",\n"
            "  \"working_directory\": \"/w\",\n"
            "  \"icon\": {\n"
            "    \"SystemIndexed\": {\n"
            "      \"path\": \"/i\",\n"
            "      \"index\": 2\n"
            "    }\n"
            "  }\n"
            "}");
}

TEST(ModelJsonTest, LaunchEntryWithNonUtf8TargetCannotBeWritten) {
  // Of the two paths set here, just the target has bad bytes, so the error must come from that
  // field.
  const LaunchEntry entry{AppSourceKind::Desktop, Path("/p"), Path(test::path_without_utf8_form()), "", {}, {}};
  std::string out;
  // Uses the form that writes into a string given by the caller and returns a status, unlike
  // to_compact, which returns the text itself.
  const Status written = json::write_compact(entry, out);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message(), "path contains invalid UTF-8 characters");
}

// ---- actions ----

const std::string kActionNames =
    "one of `EnterSearchEngine`, `Launch`, `SwitchWindow`, `Plugin`, `OpenDetail`, `UpdateSession`, `ContextMenu`";

TEST(ModelJsonTest, ActionForms) {
  // OpenDetail has no payload and follows the null rule, so even an empty object is refused. The
  // window handle takes the full unsigned 64-bit range and the process id 32 bits, each tried at
  // its upper end. A Plugin object may omit the icon, but its array form may not. Session updates
  // form a map: of two values for b the later one, 3, wins, and the keys come out sorted. The
  // nested cases check that errors deep inside a context menu entry reach the top.
  expect_outcomes<Action>({
      {R"("OpenDetail")", R"("OpenDetail")"},
      {R"({"OpenDetail":null})", R"("OpenDetail")"},
      {R"({"OpenDetail":{}})", "invalid type: map, expected unit"},
      {R"("Launch")", "invalid type: unit variant, expected newtype variant"},
      {R"("ContextMenu")", "invalid type: unit variant, expected newtype variant"},
      {R"("SwitchWindow")", "invalid type: unit variant, expected struct variant"},
      {R"({})", "expected value"},
      {R"({"OpenDetail":null,"OpenDetail":null})", "expected value"},
      {R"({"Foo":null})", "unknown variant `Foo`, expected " + kActionNames},
      {R"({"SwitchWindow":{}})", "missing field `hwnd`"},
      {R"({"SwitchWindow":{"hwnd":5}})", "missing field `process_id`"},
      {R"({"SwitchWindow":[5]})", "invalid length 1, expected struct variant Action::SwitchWindow with 2 elements"},
      {R"({"SwitchWindow":[5,7]})", R"({"SwitchWindow":{"hwnd":5,"process_id":7}})"},
      {R"({"SwitchWindow":{"hwnd":-1,"process_id":1}})", "invalid value: integer `-1`, expected u64"},
      {R"({"SwitchWindow":{"hwnd":1.5,"process_id":1}})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"SwitchWindow":{"hwnd":18446744073709551615,"process_id":4294967295}})",
       R"({"SwitchWindow":{"hwnd":18446744073709551615,"process_id":4294967295}})"},
      {R"({"SwitchWindow":{"hwnd":1,"process_id":4294967296}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"Plugin":{"plugin_id":"p","action_id":"a"}})", R"({"Plugin":{"plugin_id":"p","action_id":"a","icon":null}})"},
      {R"({"Plugin":["p","a"]})", "invalid length 2, expected struct variant Action::Plugin with 3 elements"},
      {R"({"Plugin":["p","a",null]})", R"({"Plugin":{"plugin_id":"p","action_id":"a","icon":null}})"},
      {R"({"Plugin":{"plugin_id":"p","plugin_id":"q","action_id":"a"}})", "duplicate field `plugin_id`"},
      {R"({"EnterSearchEngine":{"prefix":"g ","more":[1,[2,{}]]}})", R"({"EnterSearchEngine":{"prefix":"g "}})"},
      {R"({"UpdateSession":{"updates":{"b":"1","a":"2","b":"3"}}})", R"({"UpdateSession":{"updates":{"a":"2","b":"3"}}})"},
      {R"({"UpdateSession":{"updates":{"a":1}}})", "invalid type: integer `1`, expected a string"},
      {R"({"UpdateSession":{"updates":[]}})", "invalid type: sequence, expected a map"},
      {R"({"Launch":{"source":"Desktop","path":"/p","target":"/t","arguments":""}})",
       R"({"Launch":{"source":"Desktop","path":"/p","target":"/t","arguments":"","working_directory":null}})"},
      {R"({"ContextMenu":{"id":"c","title":"Copy","subtitle":"","behavior":{"CopyText":{"text":"x"}}}})",
       R"({"ContextMenu":{"id":"c","title":"Copy","subtitle":"","icon":null,"behavior":{"CopyText":{"text":"x"}}}})"},
      {R"({"ContextMenu":{"id":"c","title":"Copy","behavior":{"CopyText":{"text":"x"}}}})",
       "missing field `subtitle`"},
      {R"({"ContextMenu":{"id":"c","title":"t","subtitle":"","behavior":"CopyText"}})",
       "invalid type: unit variant, expected struct variant"},
      {R"({"ContextMenu":{"id":"c","title":"t","subtitle":"","behavior":{"Run":{}}}})",
       "unknown variant `Run`, expected one of `CopyText`, `OpenUrl`, `Launch`, `Plugin`"},
      {R"({"ContextMenu":["c","t","",null,{"OpenUrl":["https://x"]}]})",
       R"({"ContextMenu":{"id":"c","title":"t","subtitle":"","icon":null,"behavior":{"OpenUrl":{"url":"https://x"}}}})"},
      {R"({"ContextMenu":["c","t",""]})", "invalid length 3, expected struct ContextMenuAction with 5 elements"},
  });
}

// The flag may be absent in the object and array forms, and then reads as false, so an entry that
// says nothing does not ask for elevation. An explicit null is an error and is not taken as
// absent.
TEST(ModelJsonTest, ContextMenuLaunchBehaviourDefaultsToNotElevated) {
  // A minimal valid entry, so the cases differ only in what stands around it.
  const std::string entry = R"({"source":"Desktop","path":"/p","target":"/t","arguments":""})";
  expect_outcomes<ContextMenuBehavior>({
      {R"({"Launch":{"entry":)" + entry + "}}",
       R"({"Launch":{"entry":{"source":"Desktop","path":"/p","target":"/t","arguments":"","working_directory":null},"as_admin":false}})"},
      {R"({"Launch":[)" + entry + "]}",
       R"({"Launch":{"entry":{"source":"Desktop","path":"/p","target":"/t","arguments":"","working_directory":null},"as_admin":false}})"},
      {R"({"Launch":{"entry":)" + entry + R"(,"as_admin":null}})", "invalid type: null, expected a boolean"},
      {R"({"Launch":{"as_admin":true}})", "missing field `entry`"},
      {R"({"Plugin":{"plugin_id":"p"}})", "missing field `action_id`"},
      {R"({"CopyText":[]})", "invalid length 0, expected struct variant ContextMenuBehavior::CopyText with 1 element"},
  });
}

// A single action object is refused where a list is expected, even though it would be a valid
// element.
TEST(ModelJsonTest, ActionListMustBeAnArray) {
  expect_outcomes<std::vector<Action>>({
      {R"([])", "[]"},
      {R"(["OpenDetail",{"EnterSearchEngine":{"prefix":"p"}}])", R"(["OpenDetail",{"EnterSearchEngine":{"prefix":"p"}}])"},
      {R"({"OpenDetail":null})", "invalid type: map, expected a sequence"},
  });
}

// ---- detail views and blocks ----

const std::string kView = R"("title":"t","subtitle":"s","blocks":[],"actions":[],"source":"x","scrollable":false)";

TEST(ModelJsonTest, DetailViewForms) {
  // The normalized text shared by several inputs. The preferred width appears as null even though
  // the object inputs do not give it.
  const std::string written =
      R"({"title":"t","subtitle":"s","blocks":[],"actions":[],"source":"x","preferred_width":null,"scrollable":false})";
  // The preferred width is the one member an object may omit; the array form needs all seven
  // elements, with null in its place. Unknown members such as width or Title are skipped, so a
  // wrong capital shows up as a missing title. The width takes whole numbers over the full signed
  // 32-bit range, with both ends tried: 2147483648 fails by one, and 3.2e2 fails because it counts
  // as floating point despite equalling 320.
  expect_outcomes<std::optional<DetailView>>({
      {R"(null)", "null"},
      {"{" + kView + "}", written},
      {"{" + kView + R"(,"width":{"a":[1]},"Title":"T"})", written},
      {R"(["t","s",[],[],"x",null,false])", written},
      {R"(["t","s",[],[],"x",null])", "invalid length 6, expected struct DetailView with 7 elements"},
      {R"({"subtitle":"s","blocks":[],"actions":[],"source":"x"})", "missing field `title`"},
      {R"({"title":"t","subtitle":"s","blocks":[],"actions":[],"source":"x"})", "missing field `scrollable`"},
      {R"({"Title":"t","subtitle":"s","blocks":[],"actions":[],"source":"x","scrollable":true})",
       "missing field `title`"},
      {"{" + kView + R"(,"title":"u"})", "duplicate field `title`"},
      {"{" + kView + R"(,"preferred_width":null,"preferred_width":1})", "duplicate field `preferred_width`"},
      {"{" + kView + R"(,"preferred_width":2147483647})",
       R"({"title":"t","subtitle":"s","blocks":[],"actions":[],"source":"x","preferred_width":2147483647,"scrollable":false})"},
      {"{" + kView + R"(,"preferred_width":-2147483648})",
       R"({"title":"t","subtitle":"s","blocks":[],"actions":[],"source":"x","preferred_width":-2147483648,"scrollable":false})"},
      {"{" + kView + R"(,"preferred_width":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {"{" + kView + R"(,"preferred_width":320.0})", "invalid type: floating point `320.0`, expected i32"},
      {"{" + kView + R"(,"preferred_width":3.2e2})", "invalid type: floating point `320.0`, expected i32"},
      {"{" + kView + R"(,"preferred_width":"320"})", R"(invalid type: string "320", expected i32)"},
      {R"({"title":"t","subtitle":"s","blocks":[],"actions":[],"source":"x","scrollable":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"title":"t","subtitle":"s","blocks":[],"actions":{},"source":"x","scrollable":true})",
       "invalid type: map, expected a sequence"},
      {R"({"title":"t","subtitle":"s","blocks":[],"actions":[{"id":"a","title":"A"}],"source":"x","scrollable":true})",
       R"({"title":"t","subtitle":"s","blocks":[],"actions":[{"id":"a","title":"A","icon":null}],"source":"x","preferred_width":null,"scrollable":true})"},
      {R"({"title":"t","subtitle":"s","blocks":[],"actions":[["a","A"]],"source":"x","scrollable":true})",
       "invalid length 2, expected struct DetailAction with 3 elements"},
      {R"({"title":"t","subtitle":"s","blocks":[],"actions":[{"title":"A"}],"source":"x","scrollable":true})",
       "missing field `id`"},
      {R"({"title":"t","subtitle":"s","blocks":[],"actions":[5],"source":"x","scrollable":true})",
       "invalid type: integer `5`, expected struct DetailAction"},
      {R"(5)", "invalid type: integer `5`, expected struct DetailView"},
  });
}

const std::string kBlockNames =
    "one of `Text`, `Metric`, `Icon`, `Weather`, `Markdown`, `Image`, `Code`, `Table`, `Link`, `Loading`, "
    "`Error`, `Separator`";

TEST(ModelJsonTest, DetailBlockForms) {
  // Separator is the one block without payload, so it reads from a bare string and is written as
  // one; Text given the same way fails. Optional members such as the icon of Icon and the retry
  // action of Error are written as null when absent, while members such as color and copyable are
  // required. An Icon array still needs its third element. Table rows may differ in length from
  // each other and from the columns, and they come back as they were.
  expect_outcomes<std::vector<DetailBlock>>({
      {R"(["Separator",{"Separator":null}])", R"(["Separator","Separator"])"},
      {R"([{"Separator":{}}])", "invalid type: map, expected unit"},
      {R"(["Text"])", "invalid type: unit variant, expected struct variant"},
      {R"(["text"])", "unknown variant `text`, expected " + kBlockNames},
      {R"([{}])", "expected value"},
      {R"([{"Separator":null,"Text":null}])", "expected value"},
      {R"([5])", "expected value"},
      {R"([null])", "expected value"},
      {R"("Separator")", R"(invalid type: string "Separator", expected a sequence)"},
      {R"([{"Text":{"text":"a","color":"c","copyable":true,"type":"x"}}])",
       R"([{"Text":{"text":"a","color":"c","copyable":true}}])"},
      {R"([{"Text":{"text":"a","color":"c"}}])", "missing field `copyable`"},
      {R"([{"Text":{"text":"a","copyable":false}}])", "missing field `color`"},
      {R"([{"Text":{"color":"c"}}])", "missing field `text`"},
      {R"([{"Text":{"text":"a","color":"c","copyable":false,"copyable":true}}])", "duplicate field `copyable`"},
      {R"([{"Metric":["CPU","5%","accent"]}])", R"([{"Metric":{"label":"CPU","value":"5%","color":"accent"}}])"},
      {R"([{"Icon":{"glyph":"g","color":"c"}}])", R"([{"Icon":{"glyph":"g","color":"c","icon":null}}])"},
      {R"([{"Icon":{"glyph":"g","color":"c","icon":null,"icon":"Calculator"}}])", "duplicate field `icon`"},
      {R"([{"Icon":["g","c"]}])", "invalid length 2, expected struct variant DetailBlock::Icon with 3 elements"},
      {R"([{"Weather":[]}])", "invalid length 0, expected struct variant DetailBlock::Weather with 1 element"},
      {R"([{"Weather":["sunny"]}])", R"([{"Weather":{"value":"sunny"}}])"},
      {R"([{"Markdown":{"markdown":"# h","color":"","copyable":false}}])",
       R"([{"Markdown":{"markdown":"# h","color":"","copyable":false}}])"},
      {R"([{"Image":{"source":"a.png","alt":""}}])", R"([{"Image":{"source":"a.png","alt":""}}])"},
      {R"([{"Code":{"language":"lua","code":"x = 1"}}])", R"([{"Code":{"language":"lua","code":"x = 1"}}])"},
      {R"([{"Table":{"columns":[],"rows":[["a"],[],["b","c","d"]]}}])",
       R"([{"Table":{"columns":[],"rows":[["a"],[],["b","c","d"]]}}])"},
      {R"([{"Table":{"columns":[],"rows":["a"]}}])", R"(invalid type: string "a", expected a sequence)"},
      {R"([{"Link":"x"}])", R"(invalid type: string "x", expected struct variant DetailBlock::Link)"},
      {R"([{"Link":null}])", "invalid type: null, expected struct variant DetailBlock::Link"},
      {R"([{"Loading":{"message":"m"}}])", R"([{"Loading":{"message":"m"}}])"},
      {R"([{"Error":{"message":"m"}}])", R"([{"Error":{"message":"m","retry_action":null}}])"},
      {R"([{"Error":{"message":"m","retry_action":"again"}}])", R"([{"Error":{"message":"m","retry_action":"again"}}])"},
  });
}

TEST(ModelJsonTest, DetailViewPrettyForm) {
  // Starts from a default view and sets some fields, so the untouched subtitle and source show how
  // empty strings are written.
  DetailView view;
  view.title = "Weather";
  // Mixes blocks with and without payload in one list, since a bare string and an object are laid
  // out differently there. The table row has two cells under one column, and the writer keeps
  // both.
  view.blocks = {DetailBlock{DetailBlock::Weather{"sunny"}}, DetailBlock{DetailBlock::Separator{}},
                 DetailBlock{DetailBlock::Table{{"a"}, {{"1", "2"}}}}};
  view.actions = {DetailAction{"r", "Refresh", IconSpec::named("refresh")}};
  // A negative width is written as it is; the writer applies no lower limit.
  view.preferred_width = -5;
  EXPECT_EQ(pretty(view),
            "{\n"
            "  \"title\": \"Weather\",\n"
            "  \"subtitle\": \"\",\n"
            "  \"blocks\": [\n"
            "    {\n"
            "      \"Weather\": {\n"
            "        \"value\": \"sunny\"\n"
            "      }\n"
            "    },\n"
            "    \"Separator\",\n"
            "    {\n"
            "      \"Table\": {\n"
            "        \"columns\": [\n"
            "          \"a\"\n"
            "        ],\n"
            "        \"rows\": [\n"
            "          [\n"
            "            \"1\",\n"
            "            \"2\"\n"
            "          ]\n"
            "        ]\n"
            "      }\n"
            "    }\n"
            "  ],\n"
            "  \"actions\": [\n"
            "    {\n"
            "      \"id\": \"r\",\n"
            "      \"title\": \"Refresh\",\n"
            "      \"icon\": {\n"
            "        \"Named\": \"refresh\"\n"
            "      }\n"
            "    }\n"
            "  ],\n"
            "  \"source\": \"\",\n"
            "  \"preferred_width\": -5,\n"
            "  \"scrollable\": false\n"
            "}");
}

}  // namespace
}  // namespace vemra
