// The platform of the system the program runs on, chosen once for the application run, and the
// open-window list its open-windows search reads. X11 and Qt on Linux; Win32 on Windows, which
// reaches the toolkit's windows only through what the toolkit layer gives here.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/platform.h"
#include "platform/window_list.h"
#include "platform/window_placement.h"

namespace vemra::platform {

// What the platform may need of the toolkit's window (the Linux implementation reaches the
// toolkit itself and needs none of it).
struct DesktopWindowAccess {
  // The native window (a window handle on Windows).
  std::function<std::uintptr_t(UiWindow)> native_handle;
  std::function<std::int32_t(UiWindow)> physical_width;
  std::function<double(UiWindow)> scale_factor;
  std::function<void(UiWindow, PixelPoint)> move_to;
  // Installs the focus-loss filter; a later call replaces the earlier filter.
  std::function<void(UiWindow, WindowEventCallback)> set_focus_filter;
};

PlatformHandle make_desktop_platform(DesktopWindowAccess access);

// The listed top-level windows of other programs, front-most first, at most kMaxOpenWindows.
std::vector<OpenWindowEntry> list_desktop_windows();

}  // namespace vemra::platform
