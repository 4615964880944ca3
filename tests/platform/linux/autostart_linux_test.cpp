#include "platform/autostart.h"

#include <gtest/gtest.h>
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

class AutostartLinux : public ::testing::Test {
 protected:
  AutostartLinux()
      : config_("XDG_CONFIG_HOME", (dir_ / "config").c_str()), data_("XDG_DATA_HOME", (dir_ / "data").c_str()) {}
  fs::path entry() const { return dir_ / "config/autostart/vemra.desktop"; }
  fs::path legacy() const { return dir_ / "config/autostart/zarvo.desktop"; }
  TempDir dir_;
  ScopedEnv config_, data_;
};

TEST_F(AutostartLinux, EnablingWritesOneEntryForTheRunningProgramAndDropsTheFormerOne) {
  dir_.write("config/autostart/zarvo.desktop", "[Desktop Entry]\nType=Application\nName=Z\nExec=/old/zarvo\n");
  ScopedEnv portable("VEMRA_PORTABLE_EXECUTABLE", "/media/stick/vemra");
  ASSERT_TRUE(set_run_at_sign_in(true).ok());
  const auto first = test::read_file(entry());
  ASSERT_TRUE(set_run_at_sign_in(true).ok());
  EXPECT_EQ(test::read_file(entry()), first);
  EXPECT_FALSE(fs::exists(legacy()));
  EXPECT_EQ(read_desktop_shortcut_target(entry()), fs::read_symlink("/proc/self/exe").string());
  // The entry names the program's icon, installed in the user's icon theme.
  const auto icon = dir_ / "data/icons/hicolor/scalable/apps/vemra.svg";
  EXPECT_NE(first.find("\nIcon=" + icon.string() + "\n"), std::string::npos) << first;
  EXPECT_TRUE(fs::is_regular_file(icon));
  const int status = std::system(("desktop-file-validate '" + entry().string() + "' >&2").c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(entry().parent_path())) ++files;
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}

TEST_F(AutostartLinux, EntryStartsTheSingleFileLauncherThatStartedUs) {
  // An update replaces the runtime folder the running program sits in, never the launcher.
  const fs::path launcher = dir_.write("bin/vemra", "launcher");
  ScopedEnv portable("VEMRA_PORTABLE_EXECUTABLE", launcher.c_str());
  ASSERT_TRUE(set_run_at_sign_in(true).ok());
  EXPECT_EQ(read_desktop_shortcut_target(entry()), launcher.string());
}

TEST_F(AutostartLinux, DisablingRemovesBothEntriesAndToleratesAbsence) {
  EXPECT_TRUE(set_run_at_sign_in(false).ok());  // no folder at all
  dir_.write("config/autostart/zarvo.desktop", "x");
  ASSERT_TRUE(set_run_at_sign_in(false).ok());
  EXPECT_FALSE(fs::exists(legacy()));
  ASSERT_TRUE(set_run_at_sign_in(true).ok());
  ASSERT_TRUE(set_run_at_sign_in(false).ok());
  EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(AutostartLinux, FailuresNameTheStepWithTheSystemError) {
  fs::create_directories(entry());  // a folder where the entry belongs cannot be unlinked
  auto s = set_run_at_sign_in(false);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "remove Vemra sign-in startup entry: Is a directory (os error 21)");
  fs::remove(entry());
  fs::create_directories(legacy());
  EXPECT_EQ(set_run_at_sign_in(false).error().message(), "remove legacy sign-in startup entry: Is a directory (os error 21)");
  fs::remove_all(dir_ / "config");
  dir_.write("config", "a file where the folder belongs");
  EXPECT_EQ(set_run_at_sign_in(true).error().message(), "create Vemra sign-in startup entry: Not a directory (os error 20)");
}

}  // namespace
}  // namespace vemra::platform
