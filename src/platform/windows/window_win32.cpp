#include "platform/windows/window_win32_p.h"

#include <dwmapi.h>

#include <algorithm>
#include <iostream>

#include "platform/win_util.h"
#include "utils/native_path.h"

namespace vemra::platform::windows_desktop {
namespace {

constexpr int kTitleUnits = 1024;
constexpr DWORD kImagePathUnits = 1024;
// DWMWA_BORDER_COLOR, newer than the headers of this tool chain.
constexpr DWORD kDwmBorderColor = 34;

// One per subclassed window, owned through its window property.
struct WindowBackgroundState {
  LONG width = 0;
  LONG height = 0;
  WNDPROC previous = nullptr;
  COLORREF color = 0;
  bool in_paint = false;  // the previous procedure is inside WM_PAINT
};

WindowBackgroundState* background_state(HWND window) {
  return static_cast<WindowBackgroundState*>(GetPropW(window, kWindowBackgroundProperty));
}

RECT client_rect(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return r;
}

HWND hwnd_of(std::int64_t window) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(window)); }

bool is_cloaked(HWND window) {
  DWORD cloaked = 0;
  return SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) && cloaked != 0;
}

std::optional<std::string> process_image_path(DWORD process_id) {
  windows::OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  if (!process.valid()) return std::nullopt;
  wchar_t buffer[kImagePathUnits];
  DWORD size = kImagePathUnits;
  if (!QueryFullProcessImageNameW(process.get(), 0, buffer, &size)) return std::nullopt;
  return windows::utf8_from_wide(std::wstring_view(buffer, size));
}

BOOL CALLBACK collect_facts(HWND window, LPARAM list) {
  auto& facts = *reinterpret_cast<std::vector<WindowFacts>*>(list);
  facts.push_back(window_facts(window));
  return TRUE;
}

}  // namespace

WindowFacts window_facts(HWND window) {
  WindowFacts facts;
  facts.window = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
  facts.exists = IsWindow(window) != FALSE;
  if (!facts.exists) return facts;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  facts.process_id = pid;
  facts.desktop_or_shell = window == GetShellWindow() || window == GetDesktopWindow();
  wchar_t title[kTitleUnits];
  const int n = GetWindowTextW(window, title, kTitleUnits);
  if (n > 0) facts.title = windows::utf8_from_wide(std::wstring_view(title, static_cast<std::size_t>(n)));
  facts.tool_window = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
  facts.visible = IsWindowVisible(window) != FALSE;
  facts.cloaked = is_cloaked(window);
  return facts;
}

std::vector<WindowFacts> top_level_window_facts() {
  std::vector<WindowFacts> facts;
  EnumWindows(collect_facts, reinterpret_cast<LPARAM>(&facts));
  return facts;
}

std::vector<OpenWindowEntry> list_open_windows_win32() {
  auto facts = top_level_window_facts();
  const auto own = static_cast<std::uint32_t>(GetCurrentProcessId());
  // Only listed windows pay for opening their process.
  for (auto& f : facts) {
    if (is_listed_window(f, own)) f.exe_path = process_image_path(f.process_id);
  }
  auto entries = collect_open_windows(facts, own);
  for (auto& e : entries) {
    // The file name from the native path: the narrow path form is not UTF-8 here.
    if (e.exe_path) e.exe_name = path_text(path_from_utf8(*e.exe_path).filename());
  }
  return entries;
}

bool Win32WindowControl::window_exists(std::int64_t window) { return IsWindow(hwnd_of(window)) != FALSE; }

std::uint32_t Win32WindowControl::window_process_id(std::int64_t window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd_of(window), &pid);
  return pid;
}

bool Win32WindowControl::window_is_eligible(std::int64_t window) {
  const HWND h = hwnd_of(window);
  if (h == GetShellWindow() || h == GetDesktopWindow()) return false;
  const DWORD pid = window_process_id(window);
  if (pid == 0 || pid == GetCurrentProcessId()) return false;
  wchar_t title[2];
  if (GetWindowTextW(h, title, 2) <= 0) return false;
  if ((GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0) return false;
  if (!IsWindowVisible(h)) return false;
  return !is_cloaked(h);
}

bool Win32WindowControl::window_is_minimized(std::int64_t window) { return IsIconic(hwnd_of(window)) != FALSE; }

void Win32WindowControl::restore_window(std::int64_t window) { ShowWindowAsync(hwnd_of(window), SW_RESTORE); }

bool Win32WindowControl::activate_window(std::int64_t window) { return SetForegroundWindow(hwnd_of(window)) != FALSE; }

PixelRect monitor_work_area(HWND window) {
  const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
    return PixelRect{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
  }
  return PixelRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

bool bring_hwnd_to_front(HWND window) {
  if (window == nullptr) return false;
  const DWORD self = GetCurrentThreadId();
  DWORD other = 0;
  bool attached = false;
  if (const HWND foreground = GetForegroundWindow(); foreground != nullptr) {
    other = GetWindowThreadProcessId(foreground, nullptr);
    if (other != 0 && other != self) attached = AttachThreadInput(self, other, TRUE) != FALSE;
  }
  ShowWindow(window, SW_RESTORE);
  BringWindowToTop(window);
  const bool ok = SetForegroundWindow(window) != FALSE;
  SetFocus(window);
  if (attached) AttachThreadInput(self, other, FALSE);
  if (!ok) std::cerr << "could not bring launcher window to foreground" << std::endl;
  return ok;
}

bool fill_solid_background(HDC dc, const RECT& rect, COLORREF color) {
  if (dc == nullptr || rect.left >= rect.right || rect.top >= rect.bottom) return false;
  const HBRUSH brush = CreateSolidBrush(color);
  if (brush == nullptr) return false;
  const bool filled = FillRect(dc, &rect, brush) != 0;
  DeleteObject(brush);
  return filled;
}

void paint_window_background(HWND window, const RECT& rect, COLORREF color) {
  const HDC dc = GetDC(window);
  if (dc == nullptr) return;
  fill_solid_background(dc, rect, color);
  ReleaseDC(window, dc);
}

std::vector<RECT> uncovered_background_strips(LONG old_width, LONG old_height, const RECT& client) {
  std::vector<RECT> strips;
  if (client.bottom > old_height) strips.push_back(RECT{client.left, old_height, client.right, client.bottom});
  if (client.right > old_width) {
    strips.push_back(RECT{old_width, client.top, client.right, std::min(client.bottom, old_height)});
  }
  return strips;
}

void apply_window_background(HWND window, std::uint32_t background, std::uint32_t border) {
  if (window == nullptr) return;
  const COLORREF color = background & 0xFFFFFF;
  bool painted_state = false;
  if (WindowBackgroundState* state = background_state(window)) {
    state->color = color;
    painted_state = true;
  } else if (const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC))) {
    const RECT client = client_rect(window);
    auto* fresh = new WindowBackgroundState{client.right, client.bottom, previous, color, false};
    if (SetPropW(window, kWindowBackgroundProperty, fresh)) {
      if (SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&window_background_subclass_proc)) != 0) {
        painted_state = true;
      } else {
        RemovePropW(window, kWindowBackgroundProperty);
        delete fresh;
      }
    } else {
      delete fresh;
    }
  }
  if (painted_state && !IsWindowVisible(window)) paint_window_background(window, client_rect(window), color);
  const DWORD border_color = border & 0xFFFFFF;
  DwmSetWindowAttribute(window, kDwmBorderColor, &border_color, sizeof border_color);
}

LRESULT CALLBACK window_background_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowBackgroundState* state = background_state(window);
  if (state == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  const WNDPROC previous = state->previous;
  switch (message) {
    case WM_SIZE: {
      const RECT client = client_rect(window);
      const LONG old_width = state->width;
      const LONG old_height = state->height;
      state->width = client.right;
      state->height = client.bottom;
      // The grown strips now, before the toolkit's next frame reaches them.
      for (const RECT& strip : uncovered_background_strips(old_width, old_height, client)) {
        paint_window_background(window, strip, state->color);
      }
      return CallWindowProcW(previous, window, message, wparam, lparam);
    }
    case WM_PAINT: {
      const bool was_in_paint = state->in_paint;
      state->in_paint = true;
      const LRESULT result = CallWindowProcW(previous, window, message, wparam, lparam);
      if (background_state(window) == state) state->in_paint = was_in_paint;
      return result;
    }
    case WM_ERASEBKGND:
      // Inside the toolkit's paint an erase would wipe the frame being drawn.
      if (state->in_paint) return 1;
      if (fill_solid_background(reinterpret_cast<HDC>(wparam), client_rect(window), state->color)) return 1;
      return CallWindowProcW(previous, window, message, wparam, lparam);
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
      if (pos == nullptr || (pos->flags & SWP_SHOWWINDOW) == 0) {
        return CallWindowProcW(previous, window, message, wparam, lparam);
      }
      const COLORREF color = state->color;
      const LRESULT result = CallWindowProcW(previous, window, message, wparam, lparam);
      paint_window_background(window, client_rect(window), color);
      return result;
    }
    case WM_NCDESTROY: {
      if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == &window_background_subclass_proc) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      }
      const LRESULT result = CallWindowProcW(previous, window, message, wparam, lparam);
      RemovePropW(window, kWindowBackgroundProperty);
      delete state;
      return result;
    }
    default:
      return CallWindowProcW(previous, window, message, wparam, lparam);
  }
}

}  // namespace vemra::platform::windows_desktop
