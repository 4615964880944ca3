#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "platform/application_icon.h"
#include "platform/desktop_entry.h"
#include "platform/desktop_shortcut.h"
#include "support/stderr_file.h"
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

std::string icon_of(const fs::path& entry) {
  auto loaded = DesktopEntry::load(entry);
  return loaded.ok() ? loaded->entry_string("Icon").value_or("") : "";
}

// The colour in the middle of the icon's tile, as the desktop would draw it at 48 pixels.
QColor tile_colour(const QIcon& icon) {
  const QImage image = icon.pixmap(48, 48).toImage();
  return image.isNull() ? QColor() : image.pixelColor(10, 40);
}

class DesktopShortcutLinux : public ::testing::Test {
 protected:
  DesktopShortcutLinux()
      : home_("HOME", dir_.path().c_str()),
        config_("XDG_CONFIG_HOME", (dir_ / "config").c_str()),
        data_("XDG_DATA_HOME", (dir_ / "data").c_str()) {}
  fs::path desktop() const { return dir_ / "Desktop"; }
  fs::path installed_icon() const { return dir_ / "data/icons/hicolor/scalable/apps/vemra.svg"; }
  TempDir dir_;
  ScopedEnv home_, config_, data_;
  const fs::path exe_ = "/opt/Vemra Apps/vemra";
};

TEST_F(DesktopShortcutLinux, TheShortcutsIconIsInTheUsersIconTheme) {
  ASSERT_TRUE(*create_desktop_shortcut(exe_));
  const auto file = desktop() / "Vemra.desktop";
  EXPECT_TRUE(validates(file));
  EXPECT_EQ(icon_of(file), installed_icon().string());
  EXPECT_EQ(test::read_file(installed_icon()), kApplicationIconSvg);

  // A desktop looks the name up in the hicolor theme, whose index lives with the system's icons.
  static int argc = 1;
  static char name[] = "desktop_shortcut_linux_test";
  static char* argv[] = {name, nullptr};
  ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  dir_.write("system/icons/hicolor/index.theme",
             "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,scalable/apps\n"
             "[48x48/apps]\nSize=48\nType=Fixed\n[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n");
  QIcon::setThemeSearchPaths({QString::fromStdString((dir_ / "data/icons").string()),
                              QString::fromStdString((dir_ / "system/icons").string())});
  QIcon::setThemeName(QStringLiteral("hicolor"));
  const QColor tile(0x2B, 0x2B, 0x3A);
  EXPECT_EQ(tile_colour(QIcon::fromTheme(QStringLiteral("vemra"))), tile);
  EXPECT_EQ(tile_colour(QIcon(QString::fromStdString(icon_of(file)))), tile);
}

TEST_F(DesktopShortcutLinux, AnExistingShortcutGetsItsIconAndAnUnwritableThemeStillGetsAShortcut) {
  // Made before the icon was installed: the theme name it holds resolves from now on.
  ASSERT_TRUE(*create_desktop_shortcut(exe_));
  fs::remove_all(dir_ / "data");
  EXPECT_FALSE(*create_desktop_shortcut(exe_));
  EXPECT_TRUE(fs::is_regular_file(installed_icon()));

  fs::remove_all(dir_ / "data");
  dir_.write("data/icons", "a file where the icon themes belong");
  test::StderrFile err;
  ASSERT_TRUE(*create_desktop_shortcut("/opt/other/vemra"));
  err.restore();
  const auto file = desktop() / "Vemra (portable).desktop";
  EXPECT_EQ(icon_of(file), "vemra");
  EXPECT_TRUE(validates(file));
  EXPECT_NE(err.text().find("could not install the Vemra icon: "), std::string::npos) << err.text();
}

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
