#include "platform/window_list.h"

#include <filesystem>

namespace vemra::platform {

bool is_listed_window(const WindowFacts& facts, std::uint32_t own_process_id) {
  if (!facts.exists) return false;
  if (facts.process_id == 0 || facts.process_id == own_process_id) return false;
  if (facts.desktop_or_shell) return false;
  if (facts.title.empty()) return false;
  if (facts.tool_window || !facts.visible || facts.cloaked) return false;
  return true;
}

OpenWindowEntry open_window_entry(const WindowFacts& facts) {
  OpenWindowEntry entry;
  entry.title = facts.title;
  entry.window = facts.window;
  entry.process_id = facts.process_id;
  if (facts.exe_path) {
    const std::filesystem::path path(*facts.exe_path);
    if (path.is_absolute()) {
      entry.exe_path = *facts.exe_path;
      entry.exe_name = path.filename().string();
    }
  }
  return entry;
}

std::vector<OpenWindowEntry> collect_open_windows(const std::vector<WindowFacts>& windows,
                                                  std::uint32_t own_process_id) {
  std::vector<OpenWindowEntry> out;
  for (const WindowFacts& facts : windows) {
    if (out.size() >= kMaxOpenWindows) break;
    if (is_listed_window(facts, own_process_id)) out.push_back(open_window_entry(facts));
  }
  return out;
}

}  // namespace vemra::platform
