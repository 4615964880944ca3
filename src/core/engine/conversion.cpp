#include "core/engine/conversion_p.h"

#include "core/model/utf8.h"
#include "utils/text.h"

namespace vemra::engine {
namespace {

bool has_extension(const Path& path, std::string_view extension) {
  const std::string ext = native_path_text(path.fs().extension());
  return ext.size() == extension.size() + 1 && ext[0] == '.' &&
         equals_ignore_ascii_case(std::string_view(ext).substr(1), extension);
}

}  // namespace

std::optional<FoundFile> EverythingPathWalk::next() {
  while (index_ < reply_.item_count()) {
    const std::size_t i = index_++;
    std::optional<std::string> name = reply_.item_name(i);
    if (!name) continue;
    std::optional<Path> folder = reply_.item_folder(i);
    if (!folder) continue;
    const std::filesystem::path joined = folder->fs() / Path(*name).fs();
    return FoundFile{std::move(*name), sanitize_utf8(native_path_text(joined))};
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, PluginConfig>> PluginConfigWalk::next() {
  while (it_ != end_) {
    const auto& [id, config] = *it_++;
    std::string trimmed = trim(id);
    if (trimmed.empty()) continue;
    PluginConfig out = config;
    out.weight = 0;
    return std::pair{ascii_lower(trimmed), std::move(out)};
  }
  return std::nullopt;
}

std::optional<std::pair<std::size_t, LaunchEntry>> SecondaryLaunchEntryWalk::next() {
  while (index_ < entries_.size()) {
    const std::size_t i = index_++;
    const LaunchEntry& entry = entries_[i];
    if (has_extension(entry.target, "ico")) continue;
    if (same_ && same_(entry, primary_)) continue;
    if (!show_advanced_ &&
        (!has_extension(entry.path, "lnk") ||
         trim(entry.arguments) == trim(primary_.arguments))) {
      continue;
    }
    return std::pair{i, entry};
  }
  return std::nullopt;
}

std::optional<std::string> LogicalDriveWalk::next() {
  while (drive_ < 26) {
    const unsigned n = drive_++;
    if ((mask_ & (std::uint32_t{1} << n)) == 0) continue;
    std::string root;
    root += static_cast<char>('A' + n);
    root += ":\\";
    const DriveType type = drive_type_ ? drive_type_(root) : DriveType::Unknown;
    // A: and B: are floppy drives, which are slow to ask and never indexed.
    if (type == DriveType::Fixed || (type == DriveType::Removable && n > 1)) return root;
  }
  return std::nullopt;
}

SearchResult window_result(const platform::OpenWindowEntry& window) {
  SearchResult r;
  r.id = "window:" + std::to_string(window.window) + ":" + std::to_string(window.process_id);
  r.identity = r.id;
  r.title = window.title;
  r.category = ResultCategory::Window;
  r.aliases = {window.exe_name};
  r.location = window.exe_name;
  r.source = AppSource::custom("Windows");
  r.sources = {r.source};
  r.actions = {Action{Action::SwitchWindow{window.window, window.process_id}}};
  if (window.icon_source) {
    r.icon = IconSpec::system(Path(*window.icon_source));
  } else {
    r.icon = window.exe_path ? IconSpec::system(Path(*window.exe_path)) : IconSpec::named("window");
  }
  r.ranking_bias = 0;
  r.allow_favorite = false;
  r.visibility = ResultVisibility::Always;
  return r;
}

std::optional<SearchResult> WindowResultWalk::next() {
  while (index_ < windows_.size()) {
    const platform::OpenWindowEntry& w = windows_[index_++];
    if (is_blank(w.title) || w.window == 0 || w.process_id == 0) continue;
    return window_result(w);
  }
  return std::nullopt;
}

std::optional<SearchResult> HistoryShortcutWalk::next() {
  while (index_ < records_.size()) {
    const EngineSearchRecord& record = records_[index_++];
    std::vector<SearchResult> rows = rows_ ? rows_(session_.prefix + record.query) : std::vector<SearchResult>{};
    for (auto& row : rows) {
      if (row.id != session_.id) continue;
      row.id = record.result_id;
      row.identity = record.result_id;
      row.visibility = ResultVisibility::Always;
      return std::move(row);
    }
  }
  return std::nullopt;
}

std::optional<ContextActionIcon> ContextActionIconWalk::next() {
  while (index_ < actions_.size()) {
    const Action& action = actions_[index_++];
    const std::optional<IconSpec>* icon = nullptr;
    std::string key;
    if (const auto* plugin = action.get_if<Action::Plugin>()) {
      icon = &plugin->icon;
      key = "plugin-action:" + plugin->action_id;
    } else if (const auto* menu = action.get_if<Action::ContextMenu>()) {
      icon = &menu->action.icon;
      key = "custom-context:" + menu->action.id;
    } else {
      continue;
    }
    if (!icon->has_value() || (builtin_ && builtin_(**icon))) continue;
    std::shared_ptr<const IconPixels> image = load_ ? load_(**icon, kContextIconSize) : nullptr;
    if (!image) continue;
    return ContextActionIcon{std::move(key), image->rgba, image->width, image->height};
  }
  return std::nullopt;
}

}  // namespace vemra::engine
