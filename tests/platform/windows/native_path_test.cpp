#include "platform/windows/native_path.h"

#include <gtest/gtest.h>

#include <string>

namespace vemra::windows {
namespace {

TEST(NativePathTest, Utf8RoundTripsThroughUtf16) {
  struct Case {
    std::string utf8;
    std::wstring native;
  };
  const Case cases[] = {
      {"C:\\Users\\a\\caf\xC3\xA9", L"C:\\Users\\a\\caf\u00E9"},
      {"D:/Spiele/\xE4\xB8\xAD.lnk", L"D:/Spiele/\u4E2D.lnk"},
      {"\xF0\x9F\x98\x80", std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}},
      {"", L""},
  };
  for (const Case& c : cases) {
    const std::filesystem::path p = path_from_utf8(c.utf8);
    EXPECT_EQ(p.native(), c.native) << c.utf8;
    EXPECT_EQ(utf8_from_path(p), c.utf8);
    EXPECT_EQ(utf8_lossy_from_path(p), c.utf8);
  }
}

TEST(NativePathTest, UnpairedSurrogateHasNoUtf8Form) {
  const std::wstring lone_high = std::wstring(L"C:\\a") + static_cast<wchar_t>(0xD800) + L"b";
  const std::wstring lone_low = std::wstring(L"x") + static_cast<wchar_t>(0xDC00);
  const std::wstring reversed = {static_cast<wchar_t>(0xDE00), static_cast<wchar_t>(0xD83D)};
  for (const std::wstring& w : {lone_high, lone_low, reversed}) {
    EXPECT_FALSE(utf8_from_path(w).has_value());
  }
  EXPECT_EQ(utf8_lossy_from_path(lone_high), "C:\\a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8_lossy_from_path(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(NativePathTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  EXPECT_EQ(path_from_utf8("a\xFF" "b").native(), L"a\uFFFDb");
}

}  // namespace
}  // namespace vemra::windows
