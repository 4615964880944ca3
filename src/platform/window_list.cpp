#include "platform/window_list.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/desktop_entry.h"
#include "platform/desktop_exec.h"
#include "utils/native_path.h"
#include "utils/text.h"

namespace vemra::platform {

namespace fs = std::filesystem;

namespace {

// An installed application folder holds a few thousand entries at most.
constexpr std::size_t kMaxScannedEntries = 20000;

struct EntryFacts {
  std::string id;  // without ".desktop"
  fs::path path;
  std::string wm_class;
  std::vector<std::string> programs;  // file names of TryExec and Exec's program
};

std::string program_file_name(std::string_view command) {
  return fs::path(std::string(command)).filename().string();
}

std::optional<EntryFacts> read_entry_facts(std::string id, const fs::path& path) {
  auto entry = DesktopEntry::load(path);
  if (!entry.ok()) return std::nullopt;
  if (entry->entry_string("Type") != "Application" || entry->entry_boolean("Hidden") == true) return std::nullopt;
  EntryFacts facts{std::move(id), path, entry->entry_string("StartupWMClass").value_or(""), {}};
  if (auto try_exec = entry->entry_string("TryExec"); try_exec && !try_exec->empty())
    facts.programs.push_back(program_file_name(*try_exec));
  if (auto exec = entry->entry_string("Exec")) {
    if (auto argv = expand_exec(*exec, ExecContext{}); argv.ok() && !argv->empty())
      facts.programs.push_back(program_file_name(argv->front()));
  }
  return facts;
}

// Every entry once, by desktop ID, the folder of higher precedence winning; IDs in order.
std::vector<EntryFacts> installed_entries(const std::vector<fs::path>& dirs) {
  std::vector<EntryFacts> out;
  std::set<std::string> seen;
  std::size_t scanned = 0;
  for (const fs::path& dir : dirs) {
    std::vector<std::pair<std::string, fs::path>> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end && scanned < kMaxScannedEntries; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      ++scanned;
      if (auto id = desktop_file_id(dir, it->path())) files.emplace_back(std::move(*id), it->path());
    }
    std::sort(files.begin(), files.end());
    for (auto& [id, path] : files) {
      if (!seen.insert(id).second) continue;
      if (auto facts = read_entry_facts(id.substr(0, id.size() - 8), path)) out.push_back(std::move(*facts));
    }
  }
  return out;
}

}  // namespace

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
    const std::filesystem::path path = path_from_utf8(*facts.exe_path);
    if (is_absolute_path(path)) {
      entry.exe_path = *facts.exe_path;
      entry.exe_name = path_text(path.filename());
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


std::optional<fs::path> find_window_desktop_entry(const WindowApplication& app, const std::vector<fs::path>& dirs) {
  const std::string exe_name = app.exe_path ? program_file_name(*app.exe_path) : std::string();
  if (app.instance.empty() && app.class_name.empty() && exe_name.empty()) return std::nullopt;
  const auto names_window = [&](std::string_view text, bool any_case) {
    for (const std::string& name : {app.class_name, app.instance}) {
      if (name.empty()) continue;
      if (any_case ? equals_ignore_ascii_case(text, name) : text == name) return true;
    }
    return false;
  };
  const std::vector<EntryFacts> entries = installed_entries(dirs);
  for (const EntryFacts& e : entries) {
    if (!e.wm_class.empty() && names_window(e.wm_class, false)) return e.path;
  }
  for (const EntryFacts& e : entries) {
    if (names_window(e.id, true)) return e.path;
  }
  if (exe_name.empty()) return std::nullopt;
  for (const EntryFacts& e : entries) {
    if (std::find(e.programs.begin(), e.programs.end(), exe_name) != e.programs.end()) return e.path;
  }
  return std::nullopt;
}

}  // namespace vemra::platform
