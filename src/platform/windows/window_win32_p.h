// Top-level windows on Win32: the open-window list (EnumWindows), the window switch with its
// read-back, and the launcher window's placement and foreground.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "platform/shell_launch.h"
#include "platform/window_list.h"
#include "platform/window_placement.h"

namespace vemra::platform::windows_desktop {

// What the system says about one window (before filtering).
WindowFacts window_facts(HWND window);

// Facts of every top-level window in z-order, front-most first.
std::vector<WindowFacts> top_level_window_facts();

// The listed windows of other programs, front-most first, at most 512.
std::vector<OpenWindowEntry> list_open_windows_win32();

// The window switch's questions answered by user32.
class Win32WindowControl final : public WindowControl {
 public:
  bool window_exists(std::int64_t window) override;
  std::uint32_t window_process_id(std::int64_t window) override;
  bool window_is_eligible(std::int64_t window) override;
  bool window_is_minimized(std::int64_t window) override;
  void restore_window(std::int64_t window) override;
  bool activate_window(std::int64_t window) override;
};

// The work area of the window's monitor (the nearest one), else the primary screen.
PixelRect monitor_work_area(HWND window);

// Restores, raises and activates the window, borrowing the foreground thread's input state for
// the call; false (with the message on stderr) when the system refused the foreground.
bool bring_hwnd_to_front(HWND window);

}  // namespace vemra::platform::windows_desktop
