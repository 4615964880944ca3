#include "utils/utf8.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vemra {
namespace {

TEST(Utf8, InvalidSequencesBecomeOneReplacementEach) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"中文", "中文"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE4\xB8", "\xEF\xBF\xBD"},                       // truncated sequence: one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
  }
}

TEST(Utf8, Utf16BufferOfAFailedCallIsNothingAndZeroLengthIsEmpty) {
  std::u16string buf = u"Notepad\0garbage";
  EXPECT_EQ(text_from_utf16_buffer(buf, std::nullopt), std::nullopt);
  EXPECT_EQ(text_from_utf16_buffer(buf, 0), std::optional<std::string>(""));
  EXPECT_EQ(text_from_utf16_buffer(buf, 4), std::optional<std::string>("Note"));
  EXPECT_EQ(text_from_utf16_buffer(buf, 1000), std::optional<std::string>("Notepad"));  // never beyond
  std::u16string bad = {u'a', static_cast<char16_t>(0xD800), u'b', static_cast<char16_t>(0xD83D),
                        static_cast<char16_t>(0xDE00)};
  EXPECT_EQ(text_from_utf16_buffer(bad, bad.size()), std::optional<std::string>("a\xEF\xBF\xBD" "b\xF0\x9F\x98\x80"));
}

// A cut text keeps whole characters only and ends with the mark, within the bound.
TEST(Utf8, CutTextKeepsWholeCharactersAndTheMarkWithinTheBound) {
  const std::string mark(kCutMark);
  const std::size_t bound = mark.size() + 4;
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {std::string(bound, 'a'), std::string(bound, 'a')},            // fits: unchanged, no mark
      {std::string(bound + 1, 'a'), "aaaa" + mark},
      {"ab\xE4\xB8\xAD" "cdefghijklmnop", "ab" + mark},                // 中 would end past the bound
      {"abc\xC3\xA9" "defghijklmnop", "abc" + mark},                  // so would é
      {"\xF0\x9F\x98\x80" "defghijklmnop", "\xF0\x9F\x98\x80" + mark},  // the emoji fits whole
      {std::string(16, '\xFF'), std::string(4, '\xFF') + mark},       // not UTF-8: cut where it is
  };
  for (const Case& c : cases) {
    const std::string cut = cut_to_bytes(c.in, bound);
    EXPECT_EQ(cut, c.out) << c.in;
    EXPECT_LE(cut.size(), bound) << c.in;
  }
}

TEST(Utf8, DebugQuotingEscapesWhatCannotBePrintedAndKeepsValidCharacters) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nfeed\ttab\rreturn", R"("line\nfeed\ttab\rreturn")"},
      {std::string_view("\0\x01\x1f\x7f", 4), R"("\u{0}\u{1}\u{1f}\u{7f}")"},
      {"caf\xC3\xA9 \xE4\xB8\xAD", "\"caf\xC3\xA9 \xE4\xB8\xAD\""},
      {"cut \xC3", R"("cut \xc3")"},
      {"\xE4\xB8 end", R"("\xe4\xb8 end")"},
      {"\xFF\xFE", R"("\xff\xfe")"},
  };
  for (const Case& c : cases) {
    std::string out = "x=";
    append_debug_quoted(out, c.in);
    EXPECT_EQ(out, "x=" + std::string(c.out));
  }
}

}  // namespace
}  // namespace vemra
