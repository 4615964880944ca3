#include "utils/unicode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "utils/text.h"


#if !defined(_WIN32)
#include <unicode/uchar.h>
#include <unicode/uversion.h>
#endif

namespace vemra::unicode {
namespace {

std::vector<char32_t> chars_of(const Lowered& l) { return {l.chars, l.chars + l.length}; }

std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// Answers the tables must give on every platform; on Windows nothing else checks them.
TEST(UnicodeTableTest, KnownCharactersHaveTheirProperties) {
  struct Case {
    char32_t c;
    bool alphabetic, numeric, lower, upper;
    std::vector<char32_t> full_lower;
    char32_t simple_lower;
    char32_t ascii_base;
  };
  const Case cases[] = {
      {U'A', true, false, false, true, {U'a'}, U'a', 0},
      {0xE9, true, false, true, false, {0xE9}, 0xE9, U'e'},           // é
      {0x130, true, false, false, true, {0x69, 0x307}, 0x69, U'I'},   // İ lowers to two characters
      {0x3A3, true, false, false, true, {0x3C3}, 0x3C3, 0},           // Σ alone is σ
      {0x110, true, false, false, true, {0x111}, 0x111, 0},           // Đ has no decomposition
      {0x1E9E, true, false, false, true, {0xDF}, 0xDF, 0},            // capital sharp s
      {0x212A, true, false, false, true, {U'k'}, U'k', U'K'},         // Kelvin sign
      {0x661, false, true, false, false, {0x661}, 0x661, 0},          // Arabic-Indic digit one
      {0x2160, true, true, false, false, {0x2170}, 0x2170, 0},        // Roman numeral one (Nl)
      {0xBD, false, true, false, false, {0xBD}, 0xBD, 0},             // ½ (No)
      {0x4E2D, true, false, false, false, {0x4E2D}, 0x4E2D, 0},       // 中
      {0x10400, true, false, false, true, {0x10428}, 0x10428, 0},     // Deseret, beyond the BMP
      {0x2028, false, false, false, false, {0x2028}, 0x2028, 0},      // line separator
      {0x1F600, false, false, false, false, {0x1F600}, 0x1F600, 0},   // emoji
      {0x10FFFF, false, false, false, false, {0x10FFFF}, 0x10FFFF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.c));
    EXPECT_EQ(table::is_alphabetic(c.c), c.alphabetic);
    EXPECT_EQ(table::is_numeric(c.c), c.numeric);
    EXPECT_EQ(table::is_lowercase_letter(c.c), c.lower);
    EXPECT_EQ(table::is_uppercase_letter(c.c), c.upper);
    EXPECT_EQ(chars_of(table::full_lower(c.c)), c.full_lower);
    EXPECT_EQ(table::simple_lower(c.c), c.simple_lower);
    EXPECT_EQ(table::ascii_decomposition_base(c.c), c.ascii_base);
    // The interface the engine calls answers the same, whichever data it uses.
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic);
    EXPECT_EQ(chars_of(full_lower(c.c)), c.full_lower);
  }
}

TEST(UnicodeTableTest, BeyondTheCodeSpaceNothingApplies) {
  for (char32_t c : {char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    EXPECT_FALSE(table::is_alphabetic(c));
    EXPECT_FALSE(table::is_numeric(c));
    EXPECT_EQ(table::simple_lower(c), c);
    EXPECT_EQ(table::ascii_decomposition_base(c), 0u);
  }
}

#if !defined(_WIN32)
// The tables are ICU's data: every code point answers as ICU does. A failure after an ICU
// upgrade means the tables must be generated again (build target vemra_unicode_data).
TEST(UnicodeTableTest, TablesAgreeWithIcuForEveryCodePoint) {
  UVersionInfo info;
  u_getUnicodeVersion(info);
  char version[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(info, version);
  ASSERT_STREQ(table::unicode_version(), version);
  int mismatches = 0;
  for (char32_t c = 0; c <= 0x10FFFF && mismatches < 20; ++c) {
    const bool same = table::is_alphabetic(c) == is_alphabetic(c) && table::is_numeric(c) == is_numeric(c) &&
                      table::is_lowercase_letter(c) == is_lowercase_letter(c) &&
                      table::is_uppercase_letter(c) == is_uppercase_letter(c) &&
                      table::simple_lower(c) == simple_lower(c) &&
                      chars_of(table::full_lower(c)) == chars_of(full_lower(c)) &&
                      table::ascii_decomposition_base(c) == ascii_decomposition_base(c);
    if (!same) {
      ADD_FAILURE() << hex(c) << " differs from ICU";
      ++mismatches;
    }
  }
}

// White space is spelled out in the text rules; it must be ICU's White_Space too.
TEST(UnicodeTableTest, WhiteSpaceIsIcuWhiteSpace) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(is_white_space(c), u_isUWhiteSpace(static_cast<UChar32>(c)) != 0) << hex(c);
  }
}
#endif

// One lower-casing for every key: full mappings, the final-sigma rule, bad bytes replaced.
TEST(UnicodeLowerTest, FullMappingOfEachCharacter) {
  struct Case {
    const char* text;
    const char* lowered;
  };
  const Case cases[] = {
      {"Notepad++.EXE", "notepad++.exe"},
      {"\xC3\x84RGER \xC3\x96L", "\xC3\xA4rger \xC3\xB6l"},
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},         // U+0130: two characters
      {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},          // a word-final sigma
      {"\xCE\xA3\xCE\x9F", "\xCF\x83\xCE\xBF"},          // not final
      {"\xE1\xBA\x9E", "\xC3\x9F"},                     // capital sharp s
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},          // outside the BMP (Deseret)
      {"a\xFF" "B", "a\xEF\xBF\xBD" "b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(unicode_lower(c.text), c.lowered) << c.text;
}

}  // namespace
}  // namespace vemra::unicode
