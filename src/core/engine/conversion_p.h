// Small steps that turn one item of a source list into one output item, skipping items that do
// not qualify. Each walker yields its outputs in input order through next() and keeps nothing
// but its position; what the operating system answers (drive types, the file-search
// service's reply) is read through the interfaces below, which the platform layer
// implements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config/config.h"
#include "core/model/history.h"
#include "core/model/plugin_values.h"
#include "core/model/search_result.h"
#include "platform/window_list.h"

namespace vemra::engine {

// Every output of a walker, in order.
template <class Walker>
auto collect(Walker&& walker) {
  std::vector<typename decltype(walker.next())::value_type> out;
  while (auto item = walker.next()) out.push_back(std::move(*item));
  return out;
}

// One reply of the file-search service: per item its name and folder, either of which may be
// missing.
class FileSearchReply {
 public:
  virtual ~FileSearchReply() = default;
  virtual std::size_t item_count() const = 0;
  virtual std::optional<std::string> item_name(std::size_t index) const = 0;
  virtual std::optional<Path> item_folder(std::size_t index) const = 0;
};

struct FoundFile {
  std::string name;
  std::string full_path;  // folder joined with the name; invalid UTF-8 replaced by U+FFFD
  bool operator==(const FoundFile&) const = default;
};

class EverythingPathWalk {
 public:
  explicit EverythingPathWalk(const FileSearchReply& reply) : reply_(reply) {}
  std::optional<FoundFile> next();

 private:
  const FileSearchReply& reply_;
  std::size_t index_ = 0;
};

// Stored plugin settings under their trimmed, ASCII-lower-cased id, with the former weight
// cleared; ids that are blank are dropped.
class PluginConfigWalk {
 public:
  explicit PluginConfigWalk(const std::map<std::string, PluginConfig>& plugins)
      : it_(plugins.begin()), end_(plugins.end()) {}
  std::optional<std::pair<std::string, PluginConfig>> next();

 private:
  std::map<std::string, PluginConfig>::const_iterator it_;
  std::map<std::string, PluginConfig>::const_iterator end_;
};

// Whether a launch entry is the primary one again (same identity and duplicate key); the rule
// belongs to installed-items discovery.
using SameLaunchEntry = std::function<bool(const LaunchEntry& entry, const LaunchEntry& primary)>;

// The further launch entries of a result, with their index. Icon files never count; without
// `show_advanced` only shortcuts (.lnk) whose arguments differ from the primary's are offered.
class SecondaryLaunchEntryWalk {
 public:
  SecondaryLaunchEntryWalk(const std::vector<LaunchEntry>& entries, const LaunchEntry& primary, bool show_advanced,
                           SameLaunchEntry same)
      : entries_(entries), primary_(primary), show_advanced_(show_advanced), same_(std::move(same)) {}
  std::optional<std::pair<std::size_t, LaunchEntry>> next();

 private:
  const std::vector<LaunchEntry>& entries_;
  const LaunchEntry& primary_;
  bool show_advanced_;
  SameLaunchEntry same_;
  std::size_t index_ = 0;
};

// GetDriveTypeW's answers that matter here.
enum class DriveType : std::uint32_t { Unknown = 0, NoRootDir = 1, Removable = 2, Fixed = 3, Remote = 4, CdRom = 5, RamDisk = 6 };
using DriveTypeOf = std::function<DriveType(const std::string& root)>;

// Roots ("C:\") of the local fixed drives and of removable drives other than A: and B:, from
// the logical-drive mask (bit n is drive 'A' + n).
class LogicalDriveWalk {
 public:
  LogicalDriveWalk(std::uint32_t mask, DriveTypeOf drive_type) : mask_(mask), drive_type_(std::move(drive_type)) {}
  std::optional<std::string> next();

 private:
  std::uint32_t mask_;
  DriveTypeOf drive_type_;
  unsigned drive_ = 0;
};

// Open windows as results; windows without a title, handle or process are skipped.
class WindowResultWalk {
 public:
  explicit WindowResultWalk(const std::vector<platform::OpenWindowEntry>& windows) : windows_(windows) {}
  std::optional<SearchResult> next();

 private:
  const std::vector<platform::OpenWindowEntry>& windows_;
  std::size_t index_ = 0;
};

SearchResult window_result(const platform::OpenWindowEntry& window);

// The shortcut provider's rows for a typed text.
using ShortcutRows = std::function<std::vector<SearchResult>(std::string_view text)>;

// Remembered searches of a shortcut's session as rows: the session's own row for each search,
// under the remembered result id; a search whose rows lack the session's row is skipped.
class HistoryShortcutWalk {
 public:
  HistoryShortcutWalk(const SearchEngineSession& session, const std::vector<EngineSearchRecord>& records,
                      ShortcutRows rows)
      : session_(session), records_(records), rows_(std::move(rows)) {}
  std::optional<SearchResult> next();

 private:
  const SearchEngineSession& session_;
  const std::vector<EngineSearchRecord>& records_;
  ShortcutRows rows_;
  std::size_t index_ = 0;
};

struct IconPixels {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ContextActionIcon {
  std::string key;  // "plugin-action:" + action id, or "custom-context:" + context action id
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ContextActionIcon&) const = default;
};

// The icon loader of the results view (none when the icon cannot be loaded) and its test for
// icons that are built-in glyphs, drawn without loading.
using LoadIcon = std::function<std::shared_ptr<const IconPixels>(const IconSpec& icon, std::uint32_t size)>;
using IsBuiltinGlyph = std::function<bool(const IconSpec& icon)>;

inline constexpr std::uint32_t kContextIconSize = 16;

// The loaded 16-pixel icons of a result's plugin and context-menu actions.
class ContextActionIconWalk {
 public:
  ContextActionIconWalk(const std::vector<Action>& actions, LoadIcon load, IsBuiltinGlyph builtin)
      : actions_(actions), load_(std::move(load)), builtin_(std::move(builtin)) {}
  std::optional<ContextActionIcon> next();

 private:
  const std::vector<Action>& actions_;
  LoadIcon load_;
  IsBuiltinGlyph builtin_;
  std::size_t index_ = 0;
};

}  // namespace vemra::engine
