#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/temp_dir.h"

#if defined(_WIN32)
#include "platform/windows/known_folders.h"
#endif

namespace vemra::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

using FolderLookup = std::optional<fs::path> (*)();

#if defined(_WIN32)
// The shell's known folders decide, not the environment variables of the same names.
TEST(KnownFoldersTest, UserFoldersAreTheKnownFolders) {
  test::TempDir dir;
  windows::ScopedKnownFolder roaming(windows::KnownFolder::RoamingAppData, dir / "roaming");
  windows::ScopedKnownFolder local(windows::KnownFolder::LocalAppData, dir / "local");
  ScopedEnv appdata("APPDATA", (dir / "env-roaming").string().c_str());
  ScopedEnv local_appdata("LOCALAPPDATA", (dir / "env-local").string().c_str());
  EXPECT_EQ(roaming_app_data_dir(), dir / "roaming");
  EXPECT_EQ(local_app_data_dir(), dir / "local");
  EXPECT_EQ(local_cache_dir(), dir / "local");
  windows::ScopedKnownFolder failing(windows::KnownFolder::RoamingAppData, std::nullopt);
  EXPECT_EQ(roaming_app_data_dir(), std::nullopt);
}
#else
TEST(KnownFoldersTest, BaseDirectoryVariablesThenHome) {
  struct Folder {
    FolderLookup lookup;
    const char* variable;
    const char* under_home;
  };
  const Folder folders[] = {
      {roaming_app_data_dir, "XDG_CONFIG_HOME", ".config"},
      {local_app_data_dir, "XDG_DATA_HOME", ".local/share"},
      {local_cache_dir, "XDG_CACHE_HOME", ".cache"},
  };
  struct Case {
    const char* name;
    const char* variable;  // nullptr: unset
    const char* home;
    std::optional<fs::path> expected;  // nullopt: none; "HOME" marks home + the default folder
  };
  const Case cases[] = {
      {"absolute variable wins", "/data/set", "/home/u", fs::path("/data/set")},
      {"relative variable is ignored", "relative/set", "/home/u", fs::path("HOME")},
      {"empty variable is ignored", "", "/home/u", fs::path("HOME")},
      {"unset variable", nullptr, "/home/u", fs::path("HOME")},
      {"no home", nullptr, nullptr, std::nullopt},
      {"relative home", nullptr, "home/u", std::nullopt},
  };
  for (const Folder& folder : folders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(folder.variable) + ": " + c.name);
      ScopedEnv variable(folder.variable, c.variable);
      ScopedEnv home("HOME", c.home);
      std::optional<fs::path> expected = c.expected;
      if (expected == fs::path("HOME")) expected = fs::path(c.home) / folder.under_home;
      EXPECT_EQ(folder.lookup(), expected);
    }
  }
}

TEST(KnownFoldersTest, DownloadsFolderComesFromUserDirsElseHome) {
  test::TempDir dir;
  ScopedEnv home("HOME", dir.path().string().c_str());
  ScopedEnv config("XDG_CONFIG_HOME", (dir / "cfg").string().c_str());
  struct Case {
    const char* user_dirs;  // nullptr: no file
    fs::path expected;
  };
  const Case cases[] = {
      {nullptr, dir / "Downloads"},
      {"XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n  XDG_DOWNLOAD_DIR=\"$HOME/T\u00e9l\u00e9chargements\"\n",
       dir / "T\u00e9l\u00e9chargements"},
      {"XDG_DOWNLOAD_DIR=\"/data/down loads\"\n", fs::path("/data/down loads")},
      {"XDG_DOWNLOAD_DIR=\"relative\"\nXDG_DESKTOP_DIR=\"/data/desk\"\n", dir / "Downloads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user_dirs != nullptr ? c.user_dirs : "no file");
    fs::remove(dir / "cfg/user-dirs.dirs");
    if (c.user_dirs != nullptr) dir.write("cfg/user-dirs.dirs", c.user_dirs);
    EXPECT_EQ(downloads_dir(), c.expected);
  }
  ScopedEnv no_home("HOME", nullptr);
  EXPECT_EQ(downloads_dir(), std::nullopt);
}
#endif

}  // namespace
}  // namespace vemra::platform
