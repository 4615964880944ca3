// Reader of freedesktop desktop entries (.desktop files, also icon theme index files): groups,
// keys, localized keys, the value types, desktop file IDs and the application folders that
// entries are looked up in. Portable: plain text and std::filesystem.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/result.h"

namespace vemra::platform {

inline constexpr std::string_view kDesktopEntryGroup = "Desktop Entry";
// Real entries are a few kilobytes; anything near this is not a desktop entry.
inline constexpr std::uintmax_t kMaxDesktopEntryBytes = 1024 * 1024;

struct DesktopEntryGroup {
  std::string name;
  // Keys as written (a localized key keeps its "[locale]" suffix), raw (still escaped) values,
  // in file order; a repeated key keeps its last value in the first position it took.
  std::vector<std::pair<std::string, std::string>> entries;

  bool operator==(const DesktopEntryGroup&) const = default;
};

class DesktopEntry {
 public:
  // Blank lines and "#" comments are skipped; a line before the first group, a malformed group
  // header or key line, or text that is not UTF-8 is an error naming the line.
  static Result<DesktopEntry> parse(std::string_view text);
  // Reads at most kMaxDesktopEntryBytes; a larger file is an error, not a truncation.
  static Result<DesktopEntry> load(const std::filesystem::path& path);

  const std::vector<DesktopEntryGroup>& groups() const { return groups_; }
  const DesktopEntryGroup* group(std::string_view name) const;

  // The raw value of exactly this key (no locale matching, no unescaping).
  std::optional<std::string> raw(std::string_view group, std::string_view key) const;
  // A string value with the escapes \s \n \t \r \\ resolved.
  std::optional<std::string> string(std::string_view group, std::string_view key) const;
  // A localestring: the best "key[locale]" for the given POSIX locale name
  // (lang_COUNTRY.ENCODING@MODIFIER), else the plain key.
  std::optional<std::string> locale_string(std::string_view group, std::string_view key,
                                           std::string_view locale) const;
  // "true" or "false"; any other value counts as absent.
  std::optional<bool> boolean(std::string_view group, std::string_view key) const;
  // A ";"-separated list ("\;" is a literal semicolon); the trailing separator is optional.
  std::vector<std::string> string_list(std::string_view group, std::string_view key) const;

  // Shorthands for the "Desktop Entry" group.
  std::optional<std::string> entry_string(std::string_view key) const {
    return string(kDesktopEntryGroup, key);
  }
  std::optional<bool> entry_boolean(std::string_view key) const {
    return boolean(kDesktopEntryGroup, key);
  }

  bool operator==(const DesktopEntry&) const = default;

 private:
  std::vector<DesktopEntryGroup> groups_;
};

// Resolves the string escapes of a value; an unknown escape is kept as written.
std::string unescape_desktop_value(std::string_view raw);
// The inverse for writing: backslash, line breaks, tab and a leading blank are escaped.
std::string escape_desktop_value(std::string_view value);

// The locale for localized keys: LC_ALL, then LC_MESSAGES, then LANG; "C" when none is set.
std::string current_messages_locale();

// $XDG_DATA_HOME/applications (default ~/.local/share), then each of $XDG_DATA_DIRS
// (default /usr/local/share:/usr/share) + /applications, in precedence order. Relative entries
// are invalid under the base directory rules and are left out.
std::vector<std::filesystem::path> application_dirs();

// The desktop file ID of a file below an applications folder: the relative path with "/"
// turned into "-" ("kde/konsole.desktop" is "kde-konsole.desktop"); nothing when the file is
// not below the folder or does not end in ".desktop".
std::optional<std::string> desktop_file_id(const std::filesystem::path& applications_dir,
                                           const std::filesystem::path& file);

// The file that a desktop file ID names: the first applications folder in order that holds it.
std::optional<std::filesystem::path> find_desktop_entry(
    std::string_view desktop_id, const std::vector<std::filesystem::path>& dirs);

}  // namespace vemra::platform
