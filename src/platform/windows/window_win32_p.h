// Top-level windows on Win32: the open-window list (EnumWindows), the window switch with its
// read-back, the launcher window's placement and foreground, and the native background painted
// under the toolkit's frames.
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

// The window property that holds a subclassed window's background state.
inline constexpr wchar_t kWindowBackgroundProperty[] = L"Vemra.WindowBackground";

// FillRect with a solid brush of `color`; false for no device context, an empty rectangle, a
// brush that cannot be made or a failed fill.
bool fill_solid_background(HDC dc, const RECT& rect, COLORREF color);
// The same on the window's own device context.
void paint_window_background(HWND window, const RECT& rect, COLORREF color);

// What a client area grown from old_width x old_height to `client` uncovers: the rows below the
// old height across the new width, then the columns right of the old width down to the old
// height (each only when that side grew).
std::vector<RECT> uncovered_background_strips(LONG old_width, LONG old_height, const RECT& client);

// Paints the client area in `background` (0x00BBGGRR, higher bits ignored) whenever the window
// is shown, grows or asks for its background, so no unpainted area shows before the toolkit's
// first frame; the first call subclasses the window, later ones only change the colour. A hidden
// window is painted at once. The frame's border takes `border` (DWMWA_BORDER_COLOR).
void apply_window_background(HWND window, std::uint32_t background, std::uint32_t border);

LRESULT CALLBACK window_background_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace vemra::platform::windows_desktop
