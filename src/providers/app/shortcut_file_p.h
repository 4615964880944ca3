// Shell link (".lnk") files read from their public binary format, and the helpers for the
// texts inside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vemra::discovery {

inline constexpr std::uintmax_t kMaxShortcutBytes = 4194304;

struct ShortcutInfo {
  std::optional<std::filesystem::path> target;
  std::optional<std::string> arguments;
  std::optional<std::filesystem::path> working_directory;
  std::optional<std::filesystem::path> icon_location;
  bool has_icon_location = false;
  std::int32_t icon_index = 0;
  friend bool operator==(const ShortcutInfo&, const ShortcutInfo&) = default;
};

// Whether the string data after LinkInfo is read: where the structure is the only reader
// (freedesktop systems) arguments, working folder, icon location and, for a link without LinkInfo,
// the relative path (taken from the link's own folder) come from it; as the fallback behind the
// Windows shell's reading only the LinkInfo target is taken.
enum class LinkStringData : std::uint8_t { Read, Ignored };

// Header, target ID list (skipped), LinkInfo (local base path and common suffix) and, when read,
// the string data. Files over 4 MiB are not read. On Windows the shell's link object reads the
// link first; its structure is read, without the string data, when that fails.
ShortcutInfo read_shortcut_file(const std::filesystem::path& path);
ShortcutInfo parse_shortcut_bytes(std::string_view bytes, const std::filesystem::path& link_folder,
                                  LinkStringData strings = LinkStringData::Read);
// Drops a target that is an icon file.
ShortcutInfo finish_shortcut_info(ShortcutInfo info);

std::optional<std::string> read_nul_terminated_ansi(std::string_view bytes, std::size_t offset);
std::optional<std::string> read_nul_terminated_utf16(std::string_view bytes, std::size_t offset);

// The "URL=" value of an internet shortcut text (first such line, key ASCII case ignored).
std::optional<std::string> internet_shortcut_url(std::string_view text);

}  // namespace vemra::discovery
