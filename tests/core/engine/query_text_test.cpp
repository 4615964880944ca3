/*
 * Checks the text rules that matching builds on: how a query is normalised, how characters are
 * counted and classed, and how length becomes a score. Each function is called alone with fixed
 * input, so the cases share no state and can run in any order.
 */
#include "core/engine/query_text.h"

#include <gtest/gtest.h>

namespace vemra::engine {
namespace {

TEST(NormalizeQuery, FoldsFullWidthLowersAndCollapsesWhiteSpace) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Some literals are split because a letter such as e, b or c after \x.. would be read as another
  // hex digit.
  const Case cases[] = {
      {"  \xEF\xBC\xA6\xEF\xBD\x8F\xEF\xBD\x8F\xE3\x80\x80\xE3\x80\x80" "BAR ", "foo bar"},
      {" \t\n\xE3\x80\x80 ", ""},
      {"", ""},
      {"\xC4\xB0", "i\xCC\x87"},  // capital I with dot: two characters
      {"Stra\xC3\x9F" "e", "stra\xC3\x9F" "e"},  // sharp s has no lower-case change
      {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x83"},  // each sigma alone, no final form
      {"a\xC2\xA0" "b\xE2\x80\x83" "c", "a b c"},
      {"\xEF\xBC\x81\xEF\xBD\x9E", "!~"},
      {"VISUAL  Studio\tCode", "visual studio code"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_query(c.input), c.expected) << c.input;
    EXPECT_EQ(normalize_query(c.expected), c.expected) << "idempotent: " << c.expected;
  }
}

TEST(NormalizeQuery, IntoReusesBufferAndClearsIt) {
  // The old content is longer than the result, so leftovers would show.
  std::string buf = "left over";
  normalize_query_into("Ab", buf);
  EXPECT_EQ(buf, "ab");
}

TEST(TextCounts, CjkDigitsAndLengthScore) {
  // Three characters before the x and one after it count; the x and the blanks do not.
  EXPECT_EQ(count_cjk_chars("\xE8\xAE\xB0\xE4\xBA\x8B\xE6\x9C\xAC x \xED\x95\x9C"), 4u);
  EXPECT_TRUE(is_all_digits("0123"));
  EXPECT_FALSE(is_all_digits(""));
  EXPECT_FALSE(is_all_digits("12a"));
  EXPECT_FALSE(is_all_digits("\xEF\xBC\x91"));  // full-width one is not an ASCII digit
  EXPECT_EQ(length_score("notepad"), 1000 - 7);
  // The score is 1000 minus the length, but at least 1: 998 gives 2, 999 gives 1, and 1200 stays
  // at 1 instead of turning negative.
  EXPECT_EQ(length_score(std::string(998, 'a')), 2);
  EXPECT_EQ(length_score(std::string(999, 'a')), 1);
  EXPECT_EQ(length_score(std::string(1200, 'a')), 1);
}

TEST(TextClasses, AlphanumericCoversLettersAndNumbersOfAllScripts) {
  EXPECT_TRUE(is_alphanumeric(U'a'));
  EXPECT_TRUE(is_alphanumeric(U'7'));
  EXPECT_TRUE(is_alphanumeric(U'\u00E9'));
  EXPECT_TRUE(is_alphanumeric(U'\u8BB0'));
  EXPECT_TRUE(is_alphanumeric(U'\u2163'));  // Roman numeral four (Nl)
  EXPECT_FALSE(is_alphanumeric(U'-'));
  EXPECT_FALSE(is_alphanumeric(U' '));
  EXPECT_FALSE(is_alphanumeric(U'\u2014'));
}

}  // namespace
}  // namespace vemra::engine
