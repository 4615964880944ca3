// The open top-level windows of other programs, as the open-windows search lists them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vemra::platform {

struct OpenWindowEntry {
  std::string title;
  std::string exe_name;                 // file name of the process image; empty when unknown
  std::optional<std::string> exe_path;  // absolute path of the process image
  std::uint64_t window = 0;             // the desktop's window id
  std::uint32_t process_id = 0;
  bool operator==(const OpenWindowEntry&) const = default;
};

// What the desktop says about one top-level window.
struct WindowFacts {
  std::uint64_t window = 0;
  std::uint32_t process_id = 0;  // 0 when unknown
  std::string title;
  bool exists = true;
  bool visible = true;
  bool tool_window = false;  // not a normal application window, or kept off the task bar
  bool cloaked = false;      // e.g. on another virtual desktop
  bool desktop_or_shell = false;
  std::optional<std::string> exe_path;  // as read from the process, absolute or not
};

inline constexpr std::size_t kMaxOpenWindows = 512;

// Whether a window is listed at all (own windows, untitled, tool, hidden and cloaked ones
// are not).
bool is_listed_window(const WindowFacts& facts, std::uint32_t own_process_id);

OpenWindowEntry open_window_entry(const WindowFacts& facts);

// Collects entries in the given order (front-most first), at most kMaxOpenWindows.
std::vector<OpenWindowEntry> collect_open_windows(const std::vector<WindowFacts>& windows,
                                                  std::uint32_t own_process_id);

}  // namespace vemra::platform
