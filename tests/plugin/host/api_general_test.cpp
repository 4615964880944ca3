/*
 * Runs lists of Lua chunks and compares each result, as JSON, or the start of each error message
 * with the expected text. The lists go through two helpers, one for chunks that succeed and one
 * for chunks that raise. Each test makes its own interpreter state, but the chunks of one test
 * share it, so a global or table field set by one chunk is still there for the next. The URL
 * encoders are also called directly from C++, beside their Lua functions.
 */
#include "plugin/host/api_general_p.h"

#include <string>

#include <gtest/gtest.h>

#include "plugin/host/fixtures/scripting/scripting_state.h"
#include "providers/dynamic/shortcut/web_address.h"

namespace vemra::plugin {
namespace {

using test::json_of;
using test::ScriptingState;

// A string result needs its own quotes inside `expected`: the Lua value en is written "\"en\"".
struct Case {
  std::string chunk;
  std::string expected;  // JSON of the chunk's result
};

// A chunk that raises ends the whole list, because ASSERT_TRUE returns from this function and
// there is no value to read. A wrong value is only recorded, and the next chunk still runs.
void expect_results(ScriptingState& s, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto got = s.run(c.chunk);
    ASSERT_TRUE(got.ok()) << c.chunk << ": " << got.error().message();
    EXPECT_EQ(got.value(), json_of(c.expected)) << c.chunk;
  }
}

// Only the start is compared, so a case can leave out the tail of a message, such as the expected
// type.
struct ErrorCase {
  std::string chunk;
  std::string message_start;
};

// A chunk that raises nothing gives an empty text, which fails here as long as message_start is
// not empty.
void expect_errors(ScriptingState& s, const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    const std::string error = s.error_of(c.chunk);
    EXPECT_TRUE(error.starts_with(c.message_start)) << c.chunk << " raised \"" << error << "\"";
  }
}

// The order of the chunks counts: the first asserts that every field is a function, and the second
// then adds the number `extra` through one name and reads it through the other.
TEST(ScriptingTableTest, BothNamesHoldOneTableOfTwentyFourFunctionsInEveryState) {
  ScriptingState s;
  expect_results(s, {
      {"local n = 0 for _, f in pairs(vemra) do assert(type(f) == 'function') n = n + 1 end return n", "24"},
      {"zarvo.extra = 1 return rawequal(vemra, zarvo) and vemra.extra", "1"},
      {"return type(vemra.clipboard_set)", "\"function\""},
  });
}

// The global's name is "__vemra_" followed by the event, so the number 7 ends up as __vemra_7. A
// second handler for the same event replaces the first.
TEST(ScriptingTableTest, OnStoresTheLatestHandlerUnderTheEventGlobal) {
  ScriptingState s;
  expect_results(s, {
      {"local f, g = function() end, function() end vemra.on('query', f) vemra.on('query', g) "
       "return rawequal(__vemra_query, g)", "true"},
      {"vemra.on(7, print) return rawequal(__vemra_7, print)", "true"},
  });
  expect_errors(s, {{"vemra.on('query', 5)", "bad argument #2"}, {"vemra.on(nil, print)", "bad argument #1"}});
}

// No argument, nil and 'current' mean the current locale; any other string, as 'anything' shows,
// selects the fallback.
TEST(ScriptingTableTest, LocaleGivesTheCurrentOrTheFallbackLocale) {
  ScriptingState s;
  expect_results(s, {
      {"return vemra.locale()", "\"en\""},
      {"return vemra.locale(nil)", "\"en\""},
      {"return vemra.locale('current')", "\"en\""},
      {"return vemra.locale('fallback')", "\"de\""},
      {"return vemra.locale('anything')", "\"de\""},
  });
}

// result() hands back the very table it was given, so later changes show in both, while results()
// wraps the list in a new table with the single key `items`. action() turns a numeric id into a
// string, leaves out a nil icon and passes on other icon values unchecked. The byte \xff is
// refused as an id because it is not valid UTF-8.
TEST(RecordBuilderTest, ResultResultsAndActionBuildReplyTables) {
  ScriptingState s;
  expect_results(s, {
      {"local t = {title = 'a'} local r = vemra.result(t) r.id = 'x' return rawequal(r, t) and t.id", "\"x\""},
      {"local items = {{id = 'a'}} local r = vemra.results(items) local keys = 0 "
       "for _ in pairs(r) do keys = keys + 1 end return {keys, rawequal(r.items, items)}", "[1, true]"},
      {"return vemra.action('open')", R"({"id":"open"})"},
      {"return vemra.action('open', nil)", R"({"id":"open"})"},
      {"return vemra.action(12, {type = 'named', id = 'copy'})", R"({"id":"12","icon":{"type":"named","id":"copy"}})"},
      {"return vemra.action('x', 'not an icon yet')", R"({"id":"x","icon":"not an icon yet"})"},
  });
  expect_errors(s, {{"vemra.result('text')", "bad argument #1"},
                    {"vemra.results()", "bad argument #1"},
                    {"vemra.action({})", "bad argument #1"},
                    {"vemra.action('\\xff')", "bad argument #1"}});
}

TEST(UrlEncodeTest, FormAndPathEncodingsOfTheUtf8Bytes) {
  struct EncodeCase {
    std::string text;
    std::string form;
    std::string path;
  };
  // The two encodings differ in three characters: a space is + or %20, ~ is %7E or kept, and * is
  // kept or %2A. Other reserved characters are escaped byte by byte, so the two-byte é becomes two
  // escapes.
  const EncodeCase cases[] = {
      {" /~", "+%2F%7E", "%20%2F~"},
      {"AZaz09-._", "AZaz09-._", "AZaz09-._"},
      {"*", "*", "%2A"},
      {"\xC3\xA9", "%C3%A9", "%C3%A9"},
      {"a=b&c", "a%3Db%26c", "a%3Db%26c"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dynamic::form_encode(c.text), c.form) << c.text;
    EXPECT_EQ(path_url_encode(c.text), c.path) << c.text;
  }
  ScriptingState s;
  // url_encode is the form encoding and url_encode_path the path encoding. A number is taken as
  // its text.
  expect_results(s, {{"return {vemra.url_encode(' /~'), vemra.url_encode_path(' /~'), vemra.url_encode(1.5)}",
                      R"(["+%2F%7E", "%20%2F~", "1.5"])"}});
  expect_errors(s, {{"vemra.url_encode({})", "bad argument #1"}, {"vemra.url_encode_path()", "bad argument #1"}});
}

// The query's letters must appear in order but not side by side: ffx is found at letters 1, 5 and
// 7 of Firefox, while xff fails because nothing follows the x. Case and accents are ignored, and a
// blank query matches even an empty text.
TEST(FuzzyMatchTest, MatchesSubsequencesAndTakesABlankQueryAsAMatch) {
  ScriptingState s;
  expect_results(s, {
      {"return vemra.fuzzy_match('Firefox', 'ffx')", "true"},
      {"return vemra.fuzzy_match('Firefox', 'xff')", "false"},
      {"return vemra.fuzzy_match('Crème brûlée', 'creme brulee')", "true"},
      {"return vemra.fuzzy_match('', '')", "true"},
      {"return vemra.fuzzy_match('', ' \\t ')", "true"},
      {"return vemra.fuzzy_match('', 'a')", "false"},
      {"return vemra.fuzzy_match(2024, 24)", "true"},
  });
  expect_errors(s, {{"vemra.fuzzy_match(nil, 'a')", "bad argument #1"}, {"vemra.fuzzy_match('a')", "bad argument #2"}});
}

// Positions count from 1, and the list ends at the first nil, so the 'fox' behind it is not
// reported. A blank query returns every position without looking at the types, which is why true
// and a function pass there. The lengths 4096 and 20000 are the largest accepted.
TEST(FuzzyFilterTest, ListsMatchingPositionsInOrderUpToTheFirstNil) {
  ScriptingState s;
  expect_results(s, {
      {"return vemra.fuzzy_filter({'firefox', {'zzz', 'the fox'}, 'chrome', {}}, 'fx')", "[1, 2]"},
      {"return vemra.fuzzy_filter({'fox', 'fox', nil, 'fox'}, 'fx')", "[1, 2]"},
      {"return vemra.fuzzy_filter({1, true, 'x', print}, '  ')", "[1, 2, 3, 4]"},
      {"return vemra.fuzzy_filter({{10, 'ten'}, 'ten'}, '10')", "[1]"},
      {"return #vemra.fuzzy_filter({}, 'a')", "0"},
      // A later field is not looked at once an earlier one matched.
      {"return vemra.fuzzy_filter({{'match', string.rep('m', 4097)}}, 'mt')", "[1]"},
      {"return #vemra.fuzzy_filter({'a'}, string.rep('a', 4096))", "0"},
      {"local c = {} for i = 1, 20000 do c[i] = 'x' end return #vemra.fuzzy_filter(c, 'x')", "20000"},
      // Metamethods are not asked.
      {"local t = setmetatable({}, {__index = function() return 'fox' end}) return #vemra.fuzzy_filter(t, 'f')", "0"},
  });
}

// The sizes here are one past what is accepted: 9 fields, 4097 bytes, 20001 candidates. The nine
// fields are refused although the first one matches, so they are counted before matching. In the
// cases with 'z' and 'zzz' the first field does not match, so the bad second field is reached.
TEST(FuzzyFilterTest, RefusesCandidatesBeyondItsBounds) {
  ScriptingState s;
  expect_errors(s, {
      {"vemra.fuzzy_filter({{'a','b','c','d','e','f','g','h','i'}}, 'a')", "too many fuzzy candidate fields"},
      {"vemra.fuzzy_filter({'a', 5}, 'a')", "invalid fuzzy candidate"},
      {"vemra.fuzzy_filter({{'a', true}}, 'z')", "invalid fuzzy candidate field"},
      {"vemra.fuzzy_filter({'a'}, string.rep('a', 4097))", "fuzzy query is too long"},
      {"local c = {} for i = 1, 20001 do c[i] = 'x' end vemra.fuzzy_filter(c, 'x')", "too many fuzzy candidates"},
      {"vemra.fuzzy_filter({string.rep('m', 4097)}, 'm')", "fuzzy candidate text is too long"},
      {"vemra.fuzzy_filter({{'zzz', string.rep('m', 4097)}}, 'm')", "fuzzy candidate text is too long"},
      {"vemra.fuzzy_filter('abc', 'a')", "bad argument #1"},
      {"vemra.fuzzy_filter({}, nil)", "bad argument #2"},
  });
  // A failed call leaves the shared matcher usable.
  expect_results(s, {{"return vemra.fuzzy_filter({'abc'}, 'ac')", "[1]"}, {"return vemra.fuzzy_match('abc', 'b')", "true"}});
}

// The comparison is exact, so the error value must be the plain message without a chunk name or
// line number in front.
TEST(FuzzyFilterTest, ErrorsAreCaughtWithPcall) {
  ScriptingState s;
  expect_results(s, {{"local ok, err = pcall(vemra.fuzzy_filter, {5}, 'a') return {ok, err}",
                      R"([false, "invalid fuzzy candidate"])"}});
}

}  // namespace
}  // namespace vemra::plugin
