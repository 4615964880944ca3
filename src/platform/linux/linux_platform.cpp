#include "platform/linux/linux_platform.h"

#include "platform/linux/hotkey_x11_p.h"
#include "platform/linux/theme_portal_p.h"
#include "platform/linux/tray_qt_p.h"
#include "platform/linux/window_qt_p.h"

namespace vemra::platform::linux_desktop {

HotkeyThreadChannels LinuxPlatform::spawn_hotkey_and_theme_threads(std::string hotkey_text,
                                                                   PlatformThreads& threads) const {
  return start_hotkey_and_theme_threads(std::move(hotkey_text), threads, run_theme_watcher, run_hotkey_thread);
}

TrayThreadChannels LinuxPlatform::spawn_tray_thread(TrayLabels labels, PlatformThreads& threads) const {
  return start_tray_thread(std::move(labels), threads, run_tray_thread);
}

bool LinuxPlatform::system_uses_dark_theme() const { return portal_uses_dark_theme(); }

std::uint32_t LinuxPlatform::system_accent_color() const { return portal_accent_color(); }

void LinuxPlatform::center_window_on_monitor(UiWindow window, float logical_height) const {
  linux_desktop::center_window_on_monitor(window, logical_height);
}

void LinuxPlatform::bring_window_to_front(UiWindow window) const { linux_desktop::bring_window_to_front(window); }

void LinuxPlatform::set_window_event_callback(UiWindow window, WindowEventCallback callback) const {
  linux_desktop::set_window_event_callback(window, std::move(callback));
}

void LinuxPlatform::disable_window_transitions(UiWindow window) const {
  linux_desktop::disable_window_transitions(window);
}

PlatformHandle make_linux_platform() { return std::make_shared<const LinuxPlatform>(); }

}  // namespace vemra::platform::linux_desktop
