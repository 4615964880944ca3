#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vemra::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

constexpr const char* kEntry =
    "\xEF\xBB\xBF# comment\n"
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Files\n"
    "Name[de]=Dateien\n"
    "Name[de_CH]=Dateie\n"
    "Name[sr@latin]=Datoteke\n"
    "Comment = Browse\\sthe\\tfiles\\\\here \n"
    "Categories=Utility;Core\\;Extra;\n"
    "Terminal=true\n"
    "NoDisplay=yes\n"
    "\n"
    "[Desktop Action new]\r\n"
    "Name=New window\r\n";

TEST(DesktopEntry, ReadsGroupsValuesListsAndBooleans) {
  auto e = DesktopEntry::parse(kEntry);
  ASSERT_TRUE(e.ok()) << e.error().chain();
  ASSERT_EQ(e->groups().size(), 2u);
  EXPECT_EQ(e->groups()[1].name, "Desktop Action new");
  EXPECT_EQ(e->string("Desktop Action new", "Name"), "New window");
  EXPECT_EQ(e->entry_string("Comment"), "Browse the\tfiles\\here ");
  EXPECT_EQ(e->string_list(kDesktopEntryGroup, "Categories"), (std::vector<std::string>{"Utility", "Core;Extra"}));
  EXPECT_EQ(e->entry_boolean("Terminal"), true);
  EXPECT_EQ(e->entry_boolean("NoDisplay"), std::nullopt);  // only "true"/"false" are booleans
  EXPECT_EQ(e->entry_string("Missing"), std::nullopt);
}

TEST(DesktopEntry, PicksTheBestLocalizedValue) {
  auto e = DesktopEntry::parse(kEntry);
  ASSERT_TRUE(e.ok());
  struct Case { const char* locale; const char* name; };
  const Case cases[] = {
      {"de_CH.UTF-8", "Dateie"}, {"de_AT.UTF-8@euro", "Dateien"}, {"de", "Dateien"},
      {"sr_RS@latin", "Datoteke"}, {"fr_FR.UTF-8", "Files"}, {"C", "Files"}, {"", "Files"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(e->locale_string(kDesktopEntryGroup, "Name", c.locale), c.name) << c.locale;
  }
}

TEST(DesktopEntry, RejectsMalformedInputWithTheLine) {
  struct Case { const char* text; const char* message; };
  const Case cases[] = {
      {"Name=x\n[Desktop Entry]\n", "desktop entry line 1 has a key before the first group"},
      {"[Desktop Entry]\nnot a key\n", "desktop entry line 2 is not a group, key or comment"},
      {"[Desktop Entry\n", "desktop entry line 1 has an unterminated group header"},
      {"[Desktop Entry]\nNa me=x\n", "desktop entry line 2 has an invalid key"},
      {"[Desktop Entry]\nName[=x\n", "desktop entry line 2 has an invalid key"},
      {"[Desktop Entry]\nName=\xC3\x28\n", "desktop entry is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    auto e = DesktopEntry::parse(c.text);
    ASSERT_FALSE(e.ok()) << c.text;
    EXPECT_EQ(e.error().message(), c.message);
  }
}

TEST(DesktopEntry, RepeatedKeyKeepsTheLastValue) {
  auto e = DesktopEntry::parse("[Desktop Entry]\nName=a\nName=b\n[Other]\nX=1\n[Desktop Entry]\nIcon=i\n");
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->entry_string("Name"), "b");
  EXPECT_EQ(e->entry_string("Icon"), "i");
  EXPECT_EQ(e->groups().size(), 2u);
}

TEST(DesktopEntry, EscapingRoundTrips) {
  const std::string value = " lead\\back\nline\ttab";
  EXPECT_EQ(escape_desktop_value(value), "\\slead\\\\back\\nline\\ttab");
  EXPECT_EQ(unescape_desktop_value(escape_desktop_value(value)), value);
}

TEST(DesktopEntry, LoadRefusesAnOversizedFile) {
  TempDir dir;
  const auto path = dir.write("big.desktop", "[Desktop Entry]\nName=" + std::string(kMaxDesktopEntryBytes, 'x') + "\n");
  auto e = DesktopEntry::load(path);
  ASSERT_FALSE(e.ok());
  EXPECT_NE(e.error().message().find("is larger than"), std::string::npos);
}

TEST(DesktopEntry, ApplicationDirsFollowTheBaseDirectoryRules) {
#ifdef _WIN32
  GTEST_SKIP() << "freedesktop folders";
#endif
  ScopedEnv home("HOME", "/home/u");
  ScopedEnv data_home("XDG_DATA_HOME", nullptr);
  ScopedEnv data_dirs("XDG_DATA_DIRS", "/opt/share:relative/share::/usr/share/");
  const auto dirs = application_dirs();
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(dirs[0], std::filesystem::path("/home/u/.local/share/applications"));
  EXPECT_EQ(dirs[1], std::filesystem::path("/opt/share/applications"));
  EXPECT_EQ(dirs[2], std::filesystem::path("/usr/share/applications"));
}

TEST(DesktopEntry, FindsEntriesByDesktopFileIdInPrecedenceOrder) {
  TempDir dir;
  const auto first = dir / "first";
  const auto second = dir / "second";
  dir.write("first/kde/konsole.desktop", "[Desktop Entry]\n");
  dir.write("second/kde-konsole.desktop", "[Desktop Entry]\n");
  dir.write("second/org.app.desktop", "[Desktop Entry]\n");
  EXPECT_EQ(desktop_file_id(first, first / "kde" / "konsole.desktop"), "kde-konsole.desktop");
  EXPECT_EQ(desktop_file_id(first, dir / "other" / "x.desktop"), std::nullopt);
  EXPECT_EQ(find_desktop_entry("kde-konsole.desktop", {first, second}), first / "kde" / "konsole.desktop");
  EXPECT_EQ(find_desktop_entry("org.app.desktop", {first, second}), second / "org.app.desktop");
  EXPECT_EQ(find_desktop_entry("../second/org.app.desktop", {first}), std::nullopt);
  EXPECT_EQ(find_desktop_entry("none.desktop", {first, second}), std::nullopt);
}

}  // namespace
}  // namespace vemra::platform
