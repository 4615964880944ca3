#include "platform/linux/window_x11.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/linux/linux_platform.h"
#include "desktop_session.h"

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

}  // namespace
}  // namespace vemra::platform::linux_desktop
