// The open top-level windows of other programs, as the open-windows search lists them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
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
  // What the shell icon loader takes for the window's own icon where the desktop keeps one per
  // window; none: the icon of the process image.
  std::optional<std::string> icon_source;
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

// How a window names its application: the instance and class of its WM_CLASS, and the image
// of its process.
struct WindowApplication {
  std::string instance;
  std::string class_name;
  std::optional<std::string> exe_path;
  bool operator==(const WindowApplication&) const = default;
};

// The desktop entry of the application a window belongs to, from the applications folders in
// precedence order: first an entry whose StartupWMClass is the window's class or instance; then
// one whose desktop ID without ".desktop" is the class or instance, ignoring ASCII case; then
// one whose TryExec or Exec program has the process image's file name. Hidden entries and
// entries that are not applications are left out; nothing when none matches.
std::optional<std::filesystem::path> find_window_desktop_entry(const WindowApplication& app,
                                                               const std::vector<std::filesystem::path>& dirs);

}  // namespace vemra::platform
