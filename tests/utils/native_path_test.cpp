#include "utils/native_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vemra {
namespace {

TEST(NativePathTest, NameParts) {
  struct Case {
    const char* path;
    std::optional<std::string> stem;
    std::optional<std::string> extension;
  };
  const Case cases[] = {
      {"/a/Tool.EXE", "Tool", "EXE"},
      {"/a/.bashrc", ".bashrc", std::nullopt},
      {"/a/archive.tar.gz", "archive.tar", "gz"},
      {"/a/dot.", "dot", std::nullopt},
      {"/a/", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::filesystem::path p = path_from_utf8(c.path);
    EXPECT_EQ(file_stem_text(p), c.stem) << c.path;
    EXPECT_EQ(extension_text(p), c.extension) << c.path;
  }
  EXPECT_TRUE(has_extension_ascii(path_from_utf8("/a/Tool.EXE"), "exe"));
  EXPECT_FALSE(has_extension_ascii(path_from_utf8("/a/Tool.exe.bak"), "exe"));
}

#if defined(_WIN32)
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
    EXPECT_EQ(path_text(p), c.utf8);
  }
}

TEST(NativePathTest, UnpairedSurrogateHasNoUtf8Form) {
  const std::wstring lone_high = std::wstring(L"C:\\a") + static_cast<wchar_t>(0xD800) + L"b";
  const std::wstring lone_low = std::wstring(L"x") + static_cast<wchar_t>(0xDC00);
  const std::wstring reversed = {static_cast<wchar_t>(0xDE00), static_cast<wchar_t>(0xD83D)};
  for (const std::wstring& w : {lone_high, lone_low, reversed}) {
    EXPECT_FALSE(utf8_from_path(w).has_value());
  }
  EXPECT_EQ(path_text(lone_high), "C:\\a\xEF\xBF\xBD" "b");
  EXPECT_EQ(path_text(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_FALSE(file_stem_text(std::filesystem::path(lone_high)).has_value());
}

// Network shares and "\\?\" forms are absolute although std::filesystem here sees no root name
// in them; joining keeps them as they are instead of putting them on the base's drive.
TEST(NativePathTest, DriveAndNetworkRootsAreAbsolute) {
  struct Case {
    const wchar_t* path;
    bool absolute;
  };
  const Case cases[] = {
      {L"C:\\x", true},
      {L"c:/x", true},
      {L"\\\\nohost\\share\\x.txt", true},
      {L"\\\\server\\share\\icons\\tool.ico", true},
      {L"//server/share/x", true},
      {L"\\\\server\\share", true},
      {L"\\\\?\\C:\\", true},
      {L"\\\\?\\UNC\\server\\share\\", true},
      {L"\\\\.\\pipe\\x", true},
      {L"C:x", false},
      {L"C:", false},
      {L"\\x", false},
      {L"x\\y", false},
      {L"\\\\server", false},
      {L"\\\\server\\", false},
      {L"\\\\\\share", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_absolute_path(c.path), c.absolute) << path_text(c.path);
    const std::filesystem::path joined = join_path(L"C:\\links", c.path);
    if (c.absolute) {
      EXPECT_EQ(joined.native(), c.path);
    }
  }
  EXPECT_EQ(join_path(L"\\\\server\\share\\tools", L"x.exe").native(), L"\\\\server\\share\\tools\\x.exe");
}

TEST(NativePathTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  EXPECT_EQ(path_from_utf8("a\xFF" "b").native(), L"a\uFFFDb");
}
#else
TEST(NativePathTest, OnlyALeadingSlashIsAbsolute) {
  EXPECT_TRUE(is_absolute_path("/a"));
  EXPECT_FALSE(is_absolute_path("a/b"));
  EXPECT_FALSE(is_absolute_path("C:\\x"));
  EXPECT_EQ(join_path("/base", "/a").native(), "/a");
  EXPECT_EQ(join_path("/base", "a").native(), "/base/a");
}

TEST(NativePathTest, BytesThatAreNotUtf8HaveOnlyALossyText) {
  const std::filesystem::path p = path_from_utf8("/tmp/a\xFF" "b.txt");
  EXPECT_EQ(p.native(), "/tmp/a\xFF" "b.txt");
  EXPECT_FALSE(utf8_from_path(p).has_value());
  EXPECT_EQ(path_text(p), "/tmp/a\xEF\xBF\xBD" "b.txt");
  EXPECT_FALSE(file_stem_text(p).has_value());
  EXPECT_EQ(extension_text(p), "txt");
}
#endif

}  // namespace
}  // namespace vemra
