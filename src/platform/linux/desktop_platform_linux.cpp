#include "platform/desktop_platform.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/window_x11.h"

namespace vemra::platform {

PlatformHandle make_desktop_platform(DesktopWindowAccess) { return linux_desktop::make_linux_platform(); }

std::vector<OpenWindowEntry> list_desktop_windows() { return linux_desktop::list_open_windows_x11(); }

}  // namespace vemra::platform
