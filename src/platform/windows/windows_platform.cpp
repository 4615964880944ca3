#include "platform/windows/windows_platform.h"

#include <dwmapi.h>

#include "platform/windows/hotkey_windows_p.h"
#include "platform/windows/theme_windows_p.h"
#include "platform/windows/tray_windows_p.h"
#include "platform/windows/window_win32_p.h"

namespace vemra::platform::windows_desktop {
namespace {

HWND as_hwnd(UiWindow window) { return static_cast<HWND>(window.toolkit_window); }

}  // namespace

ToolkitWindowAccess ToolkitWindowAccess::native_handles() {
  ToolkitWindowAccess access;
  access.native_handle = as_hwnd;
  access.physical_width = [](UiWindow window) -> std::int32_t {
    RECT r{};
    if (!window || !GetWindowRect(as_hwnd(window), &r)) return 0;
    return r.right - r.left;
  };
  access.scale_factor = [](UiWindow window) -> double {
    const UINT dpi = window ? GetDpiForWindow(as_hwnd(window)) : 0;
    return dpi == 0 ? 1.0 : dpi / 96.0;
  };
  access.move_to = [](UiWindow window, PixelPoint p) {
    if (window) SetWindowPos(as_hwnd(window), nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  // A bare window handle has no toolkit filter to hook: the callback is dropped uncalled.
  access.set_focus_filter = [](UiWindow, WindowEventCallback) {};
  return access;
}

HotkeyThreadChannels WindowsPlatform::spawn_hotkey_and_theme_threads(std::string hotkey_text,
                                                                     PlatformThreads& threads) const {
  return start_hotkey_and_theme_threads(std::move(hotkey_text), threads, run_theme_watcher, run_hotkey_thread);
}

TrayThreadChannels WindowsPlatform::spawn_tray_thread(TrayLabels labels, PlatformThreads& threads) const {
  return start_tray_thread(std::move(labels), threads, run_tray_thread);
}

bool WindowsPlatform::system_uses_dark_theme() const { return registry_uses_dark_theme(); }

std::uint32_t WindowsPlatform::system_accent_color() const { return registry_accent_color(); }

void WindowsPlatform::center_window_on_monitor(UiWindow window, float logical_height) const {
  const HWND handle = window ? access_.native_handle(window) : nullptr;
  const PixelRect area = monitor_work_area(handle);
  const PixelPoint p =
      centered_position(area, access_.physical_width(window), logical_height, access_.scale_factor(window));
  access_.move_to(window, p);
}

void WindowsPlatform::bring_window_to_front(UiWindow window) const {
  if (const HWND handle = window ? access_.native_handle(window) : nullptr; handle != nullptr) {
    bring_hwnd_to_front(handle);
  }
}

void WindowsPlatform::set_window_event_callback(UiWindow window, WindowEventCallback callback) const {
  access_.set_focus_filter(window, std::move(callback));
}

void WindowsPlatform::disable_window_transitions(UiWindow window) const {
  const HWND handle = window ? access_.native_handle(window) : nullptr;
  if (handle == nullptr) return;
  const BOOL disabled = TRUE;
  DwmSetWindowAttribute(handle, DWMWA_TRANSITIONS_FORCEDISABLED, &disabled, sizeof disabled);
}

void WindowsPlatform::apply_window_background(UiWindow window, std::uint32_t background, std::uint32_t border) const {
  if (const HWND handle = window ? access_.native_handle(window) : nullptr; handle != nullptr) {
    windows_desktop::apply_window_background(handle, background, border);
  }
}

std::vector<OpenWindowEntry> list_open_windows() { return list_open_windows_win32(); }

PlatformHandle make_windows_platform(ToolkitWindowAccess access) {
  return std::make_shared<const WindowsPlatform>(std::move(access));
}

}  // namespace vemra::platform::windows_desktop
