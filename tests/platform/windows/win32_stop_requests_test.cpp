// The stop-request watch and the platform choice on Windows, under wine: the session's end
// through the watch's own hidden window, the console's events through the handler it registers,
// and the desktop platform wired to the toolkit's window access.
#include <windows.h>

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/desktop_platform.h"
#include "platform/stop_requests.h"
#include "platform/windows/stop_requests_windows_p.h"
#include "platform/windows/windows_platform.h"
#include "support/wait.h"

namespace vemra::platform {
namespace {

using windows_desktop::console_stop_handler;
using windows_desktop::kSessionWindowClass;

// The watch's session window, looked for in this process only.
HWND session_window() {
  struct Search {
    HWND found = nullptr;
  } search;
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t kind[64] = {};
        GetClassNameW(window, kind, 64);
        if (owner != GetCurrentProcessId() || lstrcmpW(kind, kSessionWindowClass) != 0) return TRUE;
        reinterpret_cast<Search*>(param)->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST(Win32StopRequests, SessionEndStopsTheRunAndWaitsUntilItHasEnded) {
  std::atomic<int> calls{0};
  auto watch = StopRequestWatch::start([&] { ++calls; });
  ASSERT_TRUE(watch.ok()) << watch.error().chain();
  const HWND window = session_window();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE) << "the session may end";
  // A cancelled end is no request.
  SendMessageW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
  EXPECT_EQ(calls.load(), 0);
  // The system ends the process once the message is answered: the answer waits for the run.
  auto answered = std::async(std::launch::async, [window] { SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF); });
  ASSERT_TRUE(test::wait_until([&] { return calls.load() == 1; }));
  EXPECT_EQ(answered.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  (*watch).reset();
  answered.get();
  EXPECT_EQ(session_window(), nullptr) << "the window goes with the watch";
}

TEST(Win32StopRequests, ConsoleEventsStopTheRunAndCloseWaitsUntilItHasEnded) {
  std::atomic<int> calls{0};
  {
    auto watch = StopRequestWatch::start([&] { ++calls; });
    ASSERT_TRUE(watch.ok()) << watch.error().chain();
    EXPECT_TRUE(console_stop_handler(CTRL_C_EVENT));
    EXPECT_TRUE(console_stop_handler(CTRL_BREAK_EVENT));
    EXPECT_EQ(calls.load(), 2);
    auto answered = std::async(std::launch::async, [] { return console_stop_handler(CTRL_CLOSE_EVENT); });
    ASSERT_TRUE(test::wait_until([&] { return calls.load() == 3; }));
    EXPECT_EQ(answered.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_FALSE(StopRequestWatch::start([] {}).ok()) << "a second watch";
    (*watch).reset();
    EXPECT_TRUE(answered.get());
  }
  // Without a watch the system's own handling goes on.
  EXPECT_FALSE(console_stop_handler(CTRL_C_EVENT));
  EXPECT_EQ(calls.load(), 3);
}

TEST(Win32DesktopPlatform, ReachesTheToolkitWindowThroughTheAccessItIsGiven) {
  const HWND native = CreateWindowExW(0, L"STATIC", L"toolkit window", WS_OVERLAPPEDWINDOW, 10, 10, 300, 120, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(native, nullptr);
  int toolkit_window = 0;  // what the toolkit hands out as its window
  std::vector<PixelPoint> moves;
  DesktopWindowAccess access;
  access.native_handle = [&](UiWindow w) -> std::uintptr_t {
    return w.toolkit_window == &toolkit_window ? reinterpret_cast<std::uintptr_t>(native) : 0;
  };
  access.physical_width = [](UiWindow) { return 300; };
  access.scale_factor = [](UiWindow) { return 1.0; };
  access.move_to = [&](UiWindow, PixelPoint p) { moves.push_back(p); };
  access.set_focus_filter = [](UiWindow, WindowEventCallback) {};
  const PlatformHandle platform = make_desktop_platform(std::move(access));
  platform->center_window_on_monitor(UiWindow{&toolkit_window}, 120.0f);
  ASSERT_EQ(moves.size(), 1u) << "moved through the toolkit";
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(moves[0].x, work.left + (work.right - work.left - 300) / 2);
  DestroyWindow(native);
}

}  // namespace
}  // namespace vemra::platform
