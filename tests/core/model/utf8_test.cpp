#include "core/model/utf8.h"

#include <gtest/gtest.h>

namespace vemra {
namespace {

TEST(Utf8Test, SanitizeReplacesEachMaximalBadSubpart) {
  struct Case {
    std::string input;
    std::string expected;
    bool valid;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain", true},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80", true},
      {"a\xFF" "b", "a" + fffd + "b", false},
      {"\xC3", fffd, false},                              // truncated at the end
      {"\xE2\x82" "x", fffd + "x", false},                // truncated three-byte sequence is one subpart
      {"\xC0\xAF", fffd + fffd, false},                   // overlong: both bytes bad
      {"\xED\xA0\x80", fffd + fffd + fffd, false},        // a surrogate is not text
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, false},  // above U+10FFFF
      {"\x80\x80", fffd + fffd, false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.input), c.valid) << c.input;
    EXPECT_EQ(sanitize_utf8(c.input), c.expected) << c.input;
    EXPECT_TRUE(is_valid_utf8(sanitize_utf8(c.input)));
    std::string in_place = c.input;
    sanitize_utf8_in_place(in_place);
    EXPECT_EQ(in_place, c.expected);
  }
}

}  // namespace
}  // namespace vemra
