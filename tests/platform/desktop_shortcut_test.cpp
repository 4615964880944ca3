#include "platform/desktop_shortcut.h"

#include <gtest/gtest.h>

#include "platform/desktop_entry.h"
#include "support/temp_dir.h"

namespace vemra::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

TEST(DesktopShortcut, NamesSkipTheNumberTwo) {
  EXPECT_EQ(desktop_shortcut_name(1), "Vemra.desktop");
  EXPECT_EQ(desktop_shortcut_name(2), "Vemra (portable).desktop");
  EXPECT_EQ(desktop_shortcut_name(3), "Vemra (portable 3).desktop");
  EXPECT_EQ(desktop_shortcut_name(100), "Vemra (portable 100).desktop");
}

TEST(DesktopShortcut, ComparisonFormDropsVerbatimPrefixesAndSlashes) {
  struct Case { const char* path; const char* stripped; const char* form; };
  const Case cases[] = {
      {R"(\\?\C:\Apps\vemra.exe)", R"(C:\Apps\vemra.exe)", R"(C:\Apps\vemra.exe)"},
      {R"(\\?\UNC\server\share\v.exe)", R"(\\server\share\v.exe)", R"(\\server\share\v.exe)"},
      {R"(\??\UNC\server\v.exe)", R"(\\server\v.exe)", R"(\\server\v.exe)"},
      {"/opt/vemra/vemra", "/opt/vemra/vemra", R"(\opt\vemra\vemra)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strip_verbatim_prefix(c.path), c.stripped);
    EXPECT_EQ(shortcut_target_comparison_form(c.path), c.form);
  }
}

TEST(DesktopShortcut, CandidatesAreFreeSameOrTaken) {
  TempDir dir;
  const auto form = shortcut_target_comparison_form("/opt/Vemra/vemra");
  dir.write("Vemra.desktop", "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n");
  dir.write("Vemra (portable).desktop", "[Desktop Entry]\nType=Application\nName=V\nExec=\"/OPT/vemra/VEMRA\" --x\n");
  dir.write("Vemra (portable 4).desktop", "not a desktop entry");
  fs::create_directories(dir / "Vemra (portable 5).desktop");
  struct Case { int n; ShortcutCandidateKind kind; };
  const Case cases[] = {
      {1, ShortcutCandidateKind::Taken}, {2, ShortcutCandidateKind::SameTarget}, {3, ShortcutCandidateKind::Free},
      {4, ShortcutCandidateKind::Taken}, {5, ShortcutCandidateKind::Taken},
  };
  for (const auto& c : cases) {
    const auto got = desktop_shortcut_candidate(dir.path(), form, c.n, read_desktop_shortcut_target);
    EXPECT_EQ(got, (ShortcutCandidate{c.kind, dir / desktop_shortcut_name(c.n)})) << c.n;
  }
}

TEST(DesktopShortcut, NameWhoseMetadataCannotBeReadIsFree) {
  TempDir dir;
  // A folder name longer than file systems take: looking at the name fails.
  const fs::path desktop = dir / std::string(300, 'd');
  std::error_code ec;
  const auto st = fs::symlink_status(desktop / desktop_shortcut_name(1), ec);
  ASSERT_TRUE(ec);
#ifndef _WIN32
  // Not "no such file" (wine's run-time library answers every failure to look that way).
  ASSERT_NE(st.type(), fs::file_type::not_found) << ec.message();
#endif
  EXPECT_EQ(desktop_shortcut_candidate(desktop, "x", 1, read_desktop_shortcut_target).kind, ShortcutCandidateKind::Free);
}

TEST(DesktopShortcut, EntryStartsTheProgramFromItsFolder) {
  auto text = program_desktop_entry("/opt/My Apps/100%/vemra", "Vemra desktop launcher", "/home/u/icons/vemra.svg");
  ASSERT_TRUE(text.ok()) << text.error().chain();
  auto entry = DesktopEntry::parse(*text);
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry->entry_string("Exec"), "\"/opt/My Apps/100%%/vemra\"");
  EXPECT_EQ(entry->entry_string("Path"), "/opt/My Apps/100%");
  EXPECT_EQ(entry->entry_string("Comment"), "Vemra desktop launcher");
  EXPECT_EQ(entry->entry_string("Icon"), "/home/u/icons/vemra.svg");
  TempDir dir;
  EXPECT_EQ(read_desktop_shortcut_target(dir.write("v.desktop", *text)), "/opt/My Apps/100%/vemra");
  EXPECT_FALSE(program_desktop_entry("/opt/bad\nname/vemra", "x", "vemra").ok());
  EXPECT_FALSE(program_desktop_entry("/opt/vemra", "x", "/home/bad\nname/vemra.svg").ok());
  EXPECT_EQ(program_desktop_entry("vemra", "x", "vemra").error().message(), "Vemra executable has no parent folder");
}

TEST(DesktopShortcut, DesktopFolderComesFromUserDirs) {
#ifdef _WIN32
  GTEST_SKIP() << "freedesktop folders";
#endif
  const fs::path home = "/home/u";
  struct Case { const char* text; std::optional<fs::path> folder; };
  const Case cases[] = {
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", home / "Schreibtisch"},
      {"XDG_DESKTOP_DIR=\"/data/desk top\"\n", fs::path("/data/desk top")},
      {"XDG_DESKTOP_DIR=\"relative\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_user_dirs(c.text, "XDG_DESKTOP_DIR", home), c.folder) << c.text;

  TempDir dir;
  ScopedEnv h("HOME", dir.path().string().c_str());
  ScopedEnv config("XDG_CONFIG_HOME", (dir / "cfg").string().c_str());
  EXPECT_EQ(desktop_folder(), dir / "Desktop");
  dir.write("cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  EXPECT_EQ(desktop_folder(), dir / "Bureau");
  ScopedEnv no_home("HOME", nullptr);
  EXPECT_EQ(desktop_folder(), std::nullopt);
}

}  // namespace
}  // namespace vemra::platform
