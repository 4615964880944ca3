// The platform interface on a Linux desktop: X11 for the hotkey and windows, the desktop
// portal for the theme, Qt for the tray icon.
#pragma once

#include "platform/platform.h"

namespace vemra::platform::linux_desktop {

class LinuxPlatform final : public Platform {
 public:
  HotkeyThreadChannels spawn_hotkey_and_theme_threads(std::string hotkey_text, PlatformThreads& threads) const override;
  TrayThreadChannels spawn_tray_thread(TrayLabels labels, PlatformThreads& threads) const override;
  bool system_uses_dark_theme() const override;
  std::uint32_t system_accent_color() const override;
  void center_window_on_monitor(UiWindow window, float logical_height) const override;
  void bring_window_to_front(UiWindow window) const override;
  void set_window_event_callback(UiWindow window, WindowEventCallback callback) const override;
  void disable_window_transitions(UiWindow window) const override;
};

PlatformHandle make_linux_platform();

}  // namespace vemra::platform::linux_desktop
