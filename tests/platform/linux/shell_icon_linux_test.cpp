#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/shell_icon.h"
#include "support/temp_dir.h"
#include "support/x11_session.h"

namespace vemra::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

// A private icon theme and application folder, set up before the application object exists.
class ShellIconLinux : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    envs_ = new std::vector<std::unique_ptr<ScopedEnv>>;
    const auto d = dir_->path().string();
    // The X11 platform is the one that reads the freedesktop icon theme.
    x11_ = new test::X11Session;
    envs_->push_back(std::make_unique<ScopedEnv>("QT_QPA_PLATFORM", "xcb"));
    envs_->push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (d + "/home").c_str()));
    // The system folders stay for the MIME database; the private theme comes first.
    envs_->push_back(std::make_unique<ScopedEnv>("XDG_DATA_DIRS", (d + ":/usr/share").c_str()));
    dir_->write("icons/hicolor/index.theme",
                "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps,48x48/apps,48x48/mimetypes,48x48/places,scalable/apps\n"
                "[16x16/apps]\nSize=16\nType=Fixed\n[48x48/apps]\nSize=48\nType=Fixed\n"
                "[48x48/mimetypes]\nSize=48\nType=Fixed\n[48x48/places]\nSize=48\nType=Fixed\n"
                "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    solid(d + "/icons/hicolor/48x48/apps/vemratest-app.png", 48, 48, QColor(255, 0, 0, 128));
    solid(d + "/icons/hicolor/16x16/apps/vemratest-app.png", 16, 16, QColor(0, 255, 0, 255));
    solid(d + "/icons/hicolor/48x48/mimetypes/text-x-generic.png", 48, 48, QColor(0, 0, 255, 255));
    solid(d + "/icons/hicolor/48x48/mimetypes/text-plain.png", 48, 48, QColor(0, 0, 200, 255));
    solid(d + "/icons/hicolor/48x48/places/inode-directory.png", 48, 48, QColor(255, 255, 0, 255));
    solid(d + "/icons/hicolor/48x48/places/folder.png", 48, 48, QColor(255, 255, 0, 255));
    solid(d + "/wide.png", 64, 32, QColor(10, 20, 30, 255));
    dir_->write("icons/hicolor/scalable/apps/vemratest-vector.svg",
                "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48'>"
                "<rect width='48' height='48' fill='#00ff00'/></svg>");
    dir_->write("home/applications/org.test.Paint.desktop",
                "[Desktop Entry]\nType=Application\nName=Paint\nExec=paint\nIcon=vemratest-app\n");
    dir_->write("home/applications/org.test.Wide.desktop",
                "[Desktop Entry]\nType=Application\nName=Wide\nExec=wide\nIcon=" + d + "/wide.png\n");
    static int argc = 1;
    static char name[] = "shell_icon_test";
    static char* argv[] = {name, nullptr};
    app_ = new QGuiApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    delete envs_;
    delete x11_;
    delete dir_;
  }

  static void solid(const std::string& path, int w, int h, QColor color) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(color);
    ASSERT_TRUE(img.save(QString::fromStdString(path), "PNG"));
  }

  static std::array<int, 4> pixel(const RgbaImage& img, std::uint32_t x, std::uint32_t y) {
    const auto* p = img.pixels.data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }

  static TempDir* dir_;
  static std::vector<std::unique_ptr<ScopedEnv>>* envs_;
  static QGuiApplication* app_;
  static test::X11Session* x11_;
};

TempDir* ShellIconLinux::dir_ = nullptr;
std::vector<std::unique_ptr<ScopedEnv>>* ShellIconLinux::envs_ = nullptr;
QGuiApplication* ShellIconLinux::app_ = nullptr;
test::X11Session* ShellIconLinux::x11_ = nullptr;

TEST_F(ShellIconLinux, AppsFolderItemsUseTheirEntrysThemeIconAtTheAskedSize) {
  const auto icon = load_shell_icon_rgba("shell:AppsFolder\\org.test.Paint!App", false, 32);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  EXPECT_EQ(icon->pixels.size(), 32u * 32u * 4u);
  // Drawn from the 48 pixel red icon (not the 16 pixel green one), alpha not premultiplied.
  EXPECT_EQ(pixel(*icon, 16, 16), (std::array<int, 4>{255, 0, 0, 128}));
}

TEST_F(ShellIconLinux, AbsoluteIconFilesAreFittedIntoTheSquare) {
  const auto icon = load_shell_icon_rgba("shell:AppsFolder/org.test.Wide!App", false, 32);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(pixel(*icon, 16, 16), (std::array<int, 4>{10, 20, 30, 255}));
  EXPECT_EQ(pixel(*icon, 16, 2)[3], 0);  // above the 32x16 rendering
}

TEST_F(ShellIconLinux, FileTypesFoldersAndFiles) {
  const auto by_type = load_shell_icon_rgba("/no/such/dir/report.txt", true, 24);
  ASSERT_TRUE(by_type);
  EXPECT_EQ(by_type->width, 24u);
  EXPECT_EQ(pixel(*by_type, 12, 12), (std::array<int, 4>{0, 0, 200, 255}));

  const auto folder = load_shell_icon_rgba(dir_->path().string(), false, 32);
  ASSERT_TRUE(folder);
  EXPECT_EQ(pixel(*folder, 16, 16), (std::array<int, 4>{255, 255, 0, 255}));

  const auto file = dir_->write("notes", "plain words, no extension\n");
  const auto text = load_shell_icon_rgba(file.string(), false, 32);
  ASSERT_TRUE(text);
  EXPECT_EQ(pixel(*text, 16, 16)[2], 200);  // found by content: text/plain
}

TEST_F(ShellIconLinux, ScalableIconsRenderAtLargerSizesAndSizesAreClamped) {
  dir_->write("home/applications/vector.desktop", "[Desktop Entry]\nType=Application\nName=V\nExec=v\nIcon=vemratest-vector\n");
  const auto big = load_shell_icon_rgba("shell:AppsFolder\\vector!App", false, 500);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width, 128u);
  EXPECT_EQ(pixel(*big, 64, 64), (std::array<int, 4>{0, 255, 0, 255}));
}

TEST_F(ShellIconLinux, TargetsWithoutAnIconGiveNothing) {
  for (const char* target : {"/no/such/file.txt", "shell:pidl64:BAAAAA", "shell:AppsFolder\\missing!App", "::{00000000}"}) {
    EXPECT_FALSE(load_shell_icon_rgba(target, false, 32)) << target;
  }
}

TEST_F(ShellIconLinux, LoadsFromBackgroundThreads) {
  std::vector<std::optional<RgbaImage>> results(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] { results[i] = load_shell_icon_rgba("shell:AppsFolder\\org.test.Paint!App", false, 32); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) {
    ASSERT_TRUE(r);
    EXPECT_EQ(pixel(*r, 16, 16), (std::array<int, 4>{255, 0, 0, 128}));
  }
}

}  // namespace
}  // namespace vemra::platform
