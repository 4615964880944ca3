#include "platform/desktop_platform.h"
#include "platform/windows/windows_platform.h"

namespace vemra::platform {

PlatformHandle make_desktop_platform(DesktopWindowAccess access) {
  windows_desktop::ToolkitWindowAccess toolkit;
  toolkit.native_handle = [native = std::move(access.native_handle)](UiWindow window) {
    return reinterpret_cast<HWND>(native(window));
  };
  toolkit.physical_width = std::move(access.physical_width);
  toolkit.scale_factor = std::move(access.scale_factor);
  toolkit.move_to = std::move(access.move_to);
  toolkit.set_focus_filter = std::move(access.set_focus_filter);
  return windows_desktop::make_windows_platform(std::move(toolkit));
}

std::vector<OpenWindowEntry> list_desktop_windows() { return windows_desktop::list_open_windows(); }

}  // namespace vemra::platform
