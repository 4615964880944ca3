#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "platform/desktop_shortcut.h"
#include "support/temp_dir.h"

namespace vemra::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

bool validates(const fs::path& file) {
  const std::string cmd = "desktop-file-validate '" + file.string() + "' >&2";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DesktopShortcutLinux : public ::testing::Test {
 protected:
  DesktopShortcutLinux()
      : home_("HOME", dir_.path().c_str()), config_("XDG_CONFIG_HOME", (dir_ / "config").c_str()) {}
  fs::path desktop() const { return dir_ / "Desktop"; }
  TempDir dir_;
  ScopedEnv home_, config_;
  const fs::path exe_ = "/opt/Vemra Apps/vemra";
};

TEST_F(DesktopShortcutLinux, CreatesAValidLaunchableEntryOnce) {
  auto created = create_desktop_shortcut(exe_);
  ASSERT_TRUE(created.ok()) << created.error().chain();
  EXPECT_TRUE(*created);
  const auto file = desktop() / "Vemra.desktop";
  EXPECT_TRUE(validates(file));
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_EQ(read_desktop_shortcut_target(file), exe_.string());
  // The same program again: nothing new.
  auto again = create_desktop_shortcut(exe_);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
  EXPECT_FALSE(fs::exists(desktop() / "Vemra (portable).desktop"));
}

TEST_F(DesktopShortcutLinux, OtherTargetsMoveToTheNextName) {
  dir_.write("Desktop/Vemra.desktop", "[Desktop Entry]\nType=Application\nName=V\nExec=/usr/bin/other\n");
  ASSERT_TRUE(*create_desktop_shortcut(exe_));
  EXPECT_EQ(read_desktop_shortcut_target(desktop() / "Vemra (portable).desktop"), exe_.string());
  dir_.write("Desktop/Vemra (portable).desktop", "[Desktop Entry]\nType=Application\nName=V\nExec=/usr/bin/third\n");
  ASSERT_TRUE(*create_desktop_shortcut(exe_));
  EXPECT_EQ(read_desktop_shortcut_target(desktop() / "Vemra (portable 3).desktop"), exe_.string());
}

TEST_F(DesktopShortcutLinux, NeverWritesThroughADanglingLink) {
  fs::create_directories(desktop());
  const auto elsewhere = dir_ / "elsewhere" / "planted.desktop";
  fs::create_directories(elsewhere.parent_path());
  fs::create_symlink(elsewhere, desktop() / "Vemra.desktop");
  ASSERT_TRUE(*create_desktop_shortcut(exe_));
  EXPECT_FALSE(fs::exists(elsewhere));
  EXPECT_TRUE(fs::is_symlink(desktop() / "Vemra.desktop"));
  EXPECT_EQ(read_desktop_shortcut_target(desktop() / "Vemra (portable).desktop"), exe_.string());
}

TEST_F(DesktopShortcutLinux, FollowsUserDirsAndReportsExhaustedNames) {
  dir_.write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Arbeitsfläche\"\n");
  for (int n = 1; n <= kMaxDesktopShortcutNumber; ++n) fs::create_directories(dir_ / "Arbeitsfläche" / desktop_shortcut_name(n));
  auto r = create_desktop_shortcut(exe_);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "could not find an available Vemra shortcut name");
  ScopedEnv no_home("HOME", nullptr);
  EXPECT_EQ(create_desktop_shortcut(exe_).error().message(), "could not locate the Desktop folder");
}

}  // namespace
}  // namespace vemra::platform
