// The platform interface on Windows: RegisterHotKey and a low-level keyboard hook, the
// notification-area icon, the theme from the registry, placement through user32.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <windows.h>

#include "platform/platform.h"
#include "platform/window_list.h"
#include "platform/window_placement.h"

namespace vemra::platform::windows_desktop {

// What the operations need of the toolkit's window. The program's toolkit layer fills it in;
// without one a UiWindow's pointer is taken to be the window handle itself and the window is
// moved with SetWindowPos.
struct ToolkitWindowAccess {
  std::function<HWND(UiWindow)> native_handle;
  std::function<std::int32_t(UiWindow)> physical_width;
  std::function<double(UiWindow)> scale_factor;
  std::function<void(UiWindow, PixelPoint)> move_to;
  // Installs the focus-loss filter; a later call replaces the earlier filter.
  std::function<void(UiWindow, WindowEventCallback)> set_focus_filter;

  static ToolkitWindowAccess native_handles();
};

class WindowsPlatform final : public Platform {
 public:
  explicit WindowsPlatform(ToolkitWindowAccess access = ToolkitWindowAccess::native_handles())
      : access_(std::move(access)) {}
  HotkeyThreadChannels spawn_hotkey_and_theme_threads(std::string hotkey_text, PlatformThreads& threads) const override;
  TrayThreadChannels spawn_tray_thread(TrayLabels labels, PlatformThreads& threads) const override;
  bool system_uses_dark_theme() const override;
  std::uint32_t system_accent_color() const override;
  void center_window_on_monitor(UiWindow window, float logical_height) const override;
  void bring_window_to_front(UiWindow window) const override;
  void set_window_event_callback(UiWindow window, WindowEventCallback callback) const override;
  void disable_window_transitions(UiWindow window) const override;
  // The native client area in the theme's background (colours as 0x00BBGGRR, alpha ignored) and
  // the frame's border colour; nothing for a window without a native handle.
  void apply_window_background(UiWindow window, std::uint32_t background, std::uint32_t border) const;

 private:
  ToolkitWindowAccess access_;
};

PlatformHandle make_windows_platform(ToolkitWindowAccess access = ToolkitWindowAccess::native_handles());

// The listed top-level windows of other programs, front-most first, at most 512: what the
// open-windows search lists (the switch goes through activate_search_result).
std::vector<OpenWindowEntry> list_open_windows();

}  // namespace vemra::platform::windows_desktop
