#include "platform/linux/window_x11.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/linux/linux_platform.h"
#include "platform/shell_icon.h"
#include "desktop_session.h"
#include "support/temp_dir.h"

namespace vemra::platform::linux_desktop {
namespace {

using namespace std::chrono_literals;

using testing_desktop::pump_until;
using testing_desktop::session;

QGuiApplication& app() { return testing_desktop::app_on_session<QGuiApplication>(); }

std::optional<OpenWindowEntry> find_title(const std::string& title) {
  for (const auto& e : list_open_windows_x11()) {
    if (e.title == title) return e;
  }
  return std::nullopt;
}

class WindowX11 : public testing::Test {
 protected:
  void SetUp() override { app(); }
};

TEST_F(WindowX11, OpenWindowListSeesATestWindowWithItsProcess) {
  const pid_t xterm = session().spawn({"xterm", "-T", "VemraProbeWindow"});
  std::optional<OpenWindowEntry> entry;
  ASSERT_TRUE(pump_until([&] { return (entry = find_title("VemraProbeWindow")).has_value(); }));
  EXPECT_EQ(entry->exe_name, "xterm");
  ASSERT_TRUE(entry->exe_path.has_value());
  EXPECT_EQ(std::filesystem::path(*entry->exe_path).filename(), "xterm");
  EXPECT_EQ(entry->process_id, static_cast<std::uint32_t>(xterm));

  // Our own windows are never listed.
  QWindow own;
  own.setTitle(QStringLiteral("VemraOwnWindow"));
  own.resize(200, 100);
  own.show();
  ASSERT_TRUE(pump_until([&] {
    const auto facts = managed_window_facts();
    return std::any_of(facts.begin(), facts.end(), [](const WindowFacts& f) { return f.title == "VemraOwnWindow"; });
  }));
  EXPECT_FALSE(find_title("VemraOwnWindow").has_value());
  session().stop(xterm);
}

TEST_F(WindowX11, SwitchingToAWindowIsReadBack) {
  const pid_t first = session().spawn({"xterm", "-T", "VemraFirst"});
  const pid_t second = session().spawn({"xterm", "-T", "VemraSecond"});
  std::optional<OpenWindowEntry> a, b;
  ASSERT_TRUE(pump_until([&] {
    a = find_title("VemraFirst");
    b = find_title("VemraSecond");
    return a && b;
  }));
  // Openbox focuses each new window as it maps (whichever maps last wins); that must be over
  // before switching.
  ASSERT_TRUE(pump_until([&] {
    const auto active = active_window_id();
    return active == a->window || active == b->window;
  }, 20s));
  EXPECT_TRUE(activate_window(a->window, 5s));
  EXPECT_TRUE(activate_window(b->window, 5s));
  // The list runs front-most first.
  EXPECT_TRUE(pump_until([] {
    const auto listed = list_open_windows_x11();
    return !listed.empty() && listed.front().title == "VemraSecond";
  }));
  session().stop(first);
  session().stop(second);
}

TEST_F(WindowX11, LauncherIsBroughtToFrontCentredAndReportsFocusLoss) {
  LinuxPlatform platform;
  const pid_t xterm = session().spawn({"xterm", "-T", "VemraOther"});
  std::optional<OpenWindowEntry> other;
  ASSERT_TRUE(pump_until([&] { return (other = find_title("VemraOther")).has_value(); }));
  ASSERT_TRUE(activate_window(other->window, 10s));

  QWindow launcher;
  launcher.setFlags(Qt::FramelessWindowHint);
  launcher.resize(800, 300);
  int focus_lost = 0;
  platform.set_window_event_callback(UiWindow{&launcher}, [&] { ++focus_lost; });
  testing::internal::CaptureStderr();
  platform.center_window_on_monitor(UiWindow{&launcher}, 600.0f);
  platform.bring_window_to_front(UiWindow{&launcher});
  EXPECT_TRUE(pump_until([&] { return active_window_id() == static_cast<std::uint64_t>(launcher.winId()); }));
  pump_until([] { return false; }, 1200ms);  // the read-back check finishes
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  const QRect work = launcher.screen()->availableGeometry();
  EXPECT_EQ(launcher.position(), QPoint(work.left() + (work.width() - 800) / 2, work.top() + (work.height() - 600) / 2));

  ASSERT_TRUE(activate_window(other->window, 5s));
  EXPECT_TRUE(pump_until([&] { return focus_lost > 0; }));
  session().stop(xterm);
}

// The red, green, blue and alpha of an icon's centre pixel.
std::array<int, 4> centre(const std::optional<RgbaImage>& image) {
  if (!image || image->width == 0) return {-1, -1, -1, -1};
  const auto* p = image->pixels.data() + (static_cast<std::size_t>(image->height / 2) * image->width + image->width / 2) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST_F(WindowX11, AWindowsIconIsItsOwnOrItsApplications) {
  test::TempDir dir;
  QImage green(16, 16, QImage::Format_ARGB32);
  green.fill(QColor(0, 200, 0));
  ASSERT_TRUE(green.save(QString::fromStdString((dir / "term.png").string())));
  dir.write("data/applications/vemratest-term.desktop",
            "[Desktop Entry]\nType=Application\nName=Term\nExec=vemratest-term\nStartupWMClass=VemratestTerm\nIcon=" +
                (dir / "term.png").string() + "\n");
  test::ScopedEnv data_home("XDG_DATA_HOME", (dir / "data").c_str());
  test::ScopedEnv data_dirs("XDG_DATA_DIRS", (dir / "none").c_str());

  const pid_t own = session().spawn({"xterm", "-T", "VemraIconWindow"});
  const pid_t classed = session().spawn({"xterm", "-T", "VemraClassWindow", "-class", "VemratestTerm"});
  std::optional<OpenWindowEntry> a, b;
  ASSERT_TRUE(pump_until([&] {
    a = find_title("VemraIconWindow");
    b = find_title("VemraClassWindow");
    return a && b;
  }));
  EXPECT_EQ(a->icon_source, window_icon_source(a->window, a->process_id));
  EXPECT_EQ(window_of_icon_source(*a->icon_source), a->window);
  // A 2 x 2 red and a 4 x 4 blue size on the first window; none on the second.
  std::string sizes = "2,2";
  for (int i = 0; i < 4; ++i) sizes += ",0xffff0000";
  sizes += ",4,4";
  for (int i = 0; i < 16; ++i) sizes += ",0xff0000ff";
  const std::string first = std::to_string(a->window), second = std::to_string(b->window);
  ASSERT_EQ(session().run({"xprop", "-id", first, "-f", "_NET_WM_ICON", "32c", "-set", "_NET_WM_ICON", sizes}).exit_code, 0);
  ASSERT_EQ(session().run({"xprop", "-id", second, "-remove", "_NET_WM_ICON"}).exit_code, 0);
  ASSERT_TRUE(pump_until([&] { return window_icons(a->window).size() == 2 && window_icons(b->window).empty(); }));
  EXPECT_EQ(window_application(b->window),
            (WindowApplication{"xterm", "VemratestTerm", b->exe_path}));

  struct Case {
    const char* what;
    std::string source;
    std::uint32_t size;
    std::array<int, 4> colour;
  };
  const Case cases[] = {
      {"the smallest size that covers", *a->icon_source, 2, {255, 0, 0, 255}},
      {"the largest when none covers", *a->icon_source, 24, {0, 0, 255, 255}},
      {"the desktop entry of its class", *b->icon_source, 24, {0, 200, 0, 255}},
  };
  for (const Case& c : cases) {
    const auto image = load_shell_icon_rgba(c.source, false, c.size);
    ASSERT_TRUE(image.has_value()) << c.what;
    EXPECT_EQ(image->width, c.size) << c.what;
    EXPECT_EQ(centre(image), c.colour) << c.what;
  }
  // Gone: nothing rather than another window's icon.
  session().stop(own);
  EXPECT_TRUE(pump_until([&] { return window_icons(a->window).empty(); }));
  EXPECT_FALSE(load_shell_icon_rgba(*a->icon_source, false, 24).has_value());
  session().stop(classed);
}

}  // namespace
}  // namespace vemra::platform::linux_desktop
