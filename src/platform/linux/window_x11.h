// Top-level windows as the window manager reports them (EWMH): the open-window list, the
// active window, and switching to a window with a read-back of the result.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_list.h"

namespace vemra::platform::linux_desktop {

// The listed windows of other programs, front-most first, at most 512. Empty without X or a
// window manager that keeps the client list.
std::vector<OpenWindowEntry> list_open_windows_x11();

// Facts of every managed window, front-most first (before filtering).
std::vector<WindowFacts> managed_window_facts();

// What a listed window's icon_source holds: the window and its process, so that a window id the
// server hands out again later does not share the icon of the window that had it before.
std::string window_icon_source(std::uint64_t window, std::uint32_t process_id);
// The window of such a source; none for any other path.
std::optional<std::uint64_t> window_of_icon_source(std::string_view source);

// One size of a window's own icon: 0xAARRGGBB pixels, not premultiplied, rows top to bottom.
struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> argb;
};
// Every size the window offers in _NET_WM_ICON; empty when it has none.
std::vector<WindowIcon> window_icons(std::uint64_t window);
// The window's WM_CLASS and its process image, for finding its application's desktop entry.
WindowApplication window_application(std::uint64_t window);

// The window manager's active window (_NET_ACTIVE_WINDOW); none when unknown.
std::optional<std::uint64_t> active_window_id();

// Waits until `window` is the active window; false when it is not within the time-out.
bool wait_for_active_window(std::uint64_t window, std::chrono::milliseconds timeout);

// Asks the window manager to activate `window` (raising and de-iconifying it) and reads the
// result back; false when it did not become active.
bool activate_window(std::uint64_t window, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

}  // namespace vemra::platform::linux_desktop
