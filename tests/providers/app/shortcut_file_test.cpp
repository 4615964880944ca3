#include "providers/app/shortcut_file_p.h"

#include <gtest/gtest.h>

#include "lnk_fixture.h"
#include "support/temp_dir.h"

namespace vemra::discovery {
namespace {

TEST(ShortcutFile, ReadsTargetArgumentsAndWorkingFolderFromLinkBytes) {
  test::TempDir dir;
  auto file = dir.write("Tool.lnk", test_lnk::shell_link("C:\\Tools", "tool.exe", "--fast", "C:\\Work"));
  ShortcutInfo info = read_shortcut_file(file);
  ASSERT_TRUE(info.target);
  EXPECT_EQ(info.target->native(), "C:\\Tools\\tool.exe");
  EXPECT_EQ(info.arguments, "--fast");
  EXPECT_EQ(info.working_directory, std::filesystem::path("C:\\Work"));
  EXPECT_FALSE(info.has_icon_location);
}

TEST(ShortcutFile, WithoutStringDataOnlyTheLinkInfoTargetIsTaken) {
  const std::string full = test_lnk::shell_link("C:\\Tools", "tool.exe", "--fast", "C:\\Work", 3, "C:\\Tools\\t.ico");
  const ShortcutInfo read = parse_shortcut_bytes(full, "/d");
  EXPECT_EQ(read.arguments, "--fast");
  EXPECT_TRUE(read.has_icon_location);
  ShortcutInfo want;
  want.target = std::filesystem::path("C:\\Tools\\tool.exe");
  EXPECT_EQ(parse_shortcut_bytes(full, "/d", LinkStringData::Ignored), want);
  // No LinkInfo: the relative path is string data too.
  EXPECT_EQ(parse_shortcut_bytes(test_lnk::relative_only_link(".\\tool.exe"), "/d").target,
            std::filesystem::path("/d") / ".\\tool.exe");
  EXPECT_EQ(parse_shortcut_bytes(test_lnk::relative_only_link(".\\tool.exe"), "/d", LinkStringData::Ignored),
            ShortcutInfo{});
}

TEST(ShortcutFile, DamagedOrForeignBytesGiveNoTarget) {
  const std::string good = test_lnk::shell_link("C:\\a.exe", "", "");
  struct Case {
    std::string name;
    std::string bytes;
  } cases[] = {
      {"short", good.substr(0, 60)},
      {"wrong header size", std::string("\x4D\x00\x00\x00", 4) + good.substr(4)},
      {"link info cut off", good.substr(0, 90)},
      {"text", "[InternetShortcut]\nURL=https://x.org/\n"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_shortcut_bytes(c.bytes, "/d").target) << c.name;
  }
  EXPECT_EQ(parse_shortcut_bytes(good, "/d").target, std::filesystem::path("C:\\a.exe"));
}

TEST(ShortcutFile, IconFileTargetsAreDroppedAndOversizedFilesNotRead) {
  test::TempDir dir;
  EXPECT_FALSE(parse_shortcut_bytes(test_lnk::shell_link("C:\\x\\app.ICO", "", ""), "/d").target);
  auto big = dir.write("big.lnk", std::string(kMaxShortcutBytes + 1, 'x'));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(read_shortcut_file(big).target);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ignoring oversized shortcut file: " + big.native() + "\n");
}

TEST(ShortcutFile, NulTerminatedTexts) {
  const std::string bytes("ab\0c\xff\0", 6);
  EXPECT_EQ(read_nul_terminated_ansi(bytes, 0), "ab");
  EXPECT_EQ(read_nul_terminated_ansi(bytes, 3), "c\xEF\xBF\xBD");
  EXPECT_EQ(read_nul_terminated_ansi(bytes, 6), std::nullopt);
  EXPECT_EQ(read_nul_terminated_ansi("abc", 0), std::nullopt);
  EXPECT_EQ(read_nul_terminated_utf16(std::string("a\0b\0\0\0", 6), 0), "ab");
  EXPECT_EQ(read_nul_terminated_utf16(std::string("\x00\xD8\0\0", 4), 0), std::nullopt);  // lone surrogate
}

TEST(ShortcutFile, InternetShortcutUrlLine) {
  EXPECT_EQ(internet_shortcut_url("[InternetShortcut]\r\n url = https://x.org/a \r\n"), "https://x.org/a");
  EXPECT_EQ(internet_shortcut_url("[InternetShortcut]\nIconFile=x\n"), std::nullopt);
}

}  // namespace
}  // namespace vemra::discovery
