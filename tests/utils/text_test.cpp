#include "utils/text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vemra {
namespace {

TEST(Text, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"", ""},
      {"  plain  ", "plain"},
      {"\t\r\n a b \v\f", "a b"},
      {"\xE3\x80\x80" "中文\xC2\xA0", "中文"},          // ideographic space, no-break space
      {"\xE2\x80\x83x\xE2\x80\xA8", "x"},               // em space, line separator
      {" \xFF ", "\xFF"},                               // undecodable bytes are kept as text
      {"\xE0\x80\xA0", "\xE0\x80\xA0"},                 // an overlong blank is no blank
      {" \xE2\x80", "\xE2\x80"},                        // truncated sequence at the end
      {"\xE2\x80\x8B", "\xE2\x80\x8B"},                 // zero width space is not White_Space
      {" \xC2\xA0 ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_view(c.in), c.out);
    EXPECT_EQ(trim(c.in), std::string(c.out));
    EXPECT_EQ(is_blank(c.in), c.out.empty());
  }
}

TEST(Text, ContainsWhiteSpaceSeesEveryUnicodeBlank) {
  EXPECT_FALSE(contains_white_space("https://example.org/a"));
  EXPECT_TRUE(contains_white_space("a b"));
  EXPECT_TRUE(contains_white_space("a\xE3\x80\x80" "b"));
  EXPECT_FALSE(contains_white_space("a\xE2\x80\x8B" "b"));
  EXPECT_FALSE(contains_white_space(""));
}

TEST(Text, TrimAsciiSpaceLeavesOtherBlanks) {
  EXPECT_EQ(trim_ascii_space(" \t\n\v\f\r x y \r\n"), "x y");
  EXPECT_EQ(trim_ascii_space("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
  EXPECT_EQ(trim_ascii_space(" \t "), "");
}

TEST(Text, AsciiCaseTouchesOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("Alt+Space ÄÖ"), "alt+space ÄÖ");
  EXPECT_EQ(ascii_upper("ctrl+ä"), "CTRL+ä");
  EXPECT_EQ(ascii_lower('Q'), 'q');
  EXPECT_EQ(ascii_lower('['), '[');
  EXPECT_TRUE(equals_ignore_ascii_case("Content-Type", "content-TYPE"));
  EXPECT_FALSE(equals_ignore_ascii_case("Ä", "ä"));
  EXPECT_FALSE(equals_ignore_ascii_case("abc", "abcd"));
  EXPECT_FALSE(equals_ignore_ascii_case("@", "`"));  // one apart from 'A' and 'a', but no letters
  EXPECT_TRUE(starts_with_ignore_ascii_case("Shell:AppsFolder\\x", "shell:appsfolder\\"));
  EXPECT_FALSE(starts_with_ignore_ascii_case("she", "shell:"));
}

TEST(Text, DecodeReadsMalformedBytesAsOneReplacementEach) {
  struct Case {
    std::string_view in;
    std::u32string out;
  };
  const Case cases[] = {
      {"a", U"a"},
      {"\xC3\xA4", U"\u00E4"},
      {"\xE4\xB8\xAD", U"\u4E2D"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},              // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE4\xB8", U"\uFFFD\uFFFD"},              // truncated
      {"\xE4" "a", U"\uFFFDa"},
  };
  for (const Case& c : cases) {
    std::u32string decoded;
    std::u32string inline_decoded;
    for (std::size_t pos = 0; pos < c.in.size();) decoded += decode_utf8(c.in, pos);
    for (std::size_t pos = 0; pos < c.in.size();) inline_decoded += next_char(c.in, pos);
    EXPECT_EQ(decoded, c.out);
    EXPECT_EQ(inline_decoded, c.out);
  }
}

TEST(Text, DecodeBeforeReadsTheLastScalar) {
  const std::string_view text = "a\xE4\xB8\xAD";
  EXPECT_EQ(decode_utf8_before(text, text.size()), U'\u4E2D');
  EXPECT_EQ(decode_utf8_before(text, 1), U'a');
  EXPECT_EQ(decode_utf8_before(text, 3), U'\uFFFD');  // ends inside a sequence
}

TEST(Text, HexKeepsLeadingZerosAndHighBytes) {
  EXPECT_EQ(hex_of_bytes(std::string_view("\x00\x0f\x7f\x80\xff", 5)), "000f7f80ff");
  EXPECT_EQ(hex_of_bytes(""), "");
  struct Case {
    std::uint64_t value;
    std::size_t digits;
    std::string_view hex;
  };
  for (const Case& c : {Case{0, 8, "00000000"}, Case{0x80040154, 8, "80040154"}, Case{0xABC, 4, "0abc"},
                        Case{0xFFFFFFFFFFFFFFFF, 16, "ffffffffffffffff"}, Case{0x12345, 4, "2345"}}) {
    EXPECT_EQ(hex_of_value(c.value, c.digits), c.hex) << c.value;
  }
}

TEST(Text, WhiteSpaceIsTheUnicodeProperty) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                     U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'a', U'\u200B', U'\u180E', U'\uFEFF', U'\uFFFD', U'\0'}) {
    EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace vemra
