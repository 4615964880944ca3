/*
 * Turns shortcut files into a ShortcutInfo and, separately, picks the URL line out of internet
 * shortcut text. read_shortcut_file checks the size, asks the shell first on Windows, and
 * otherwise hands the bytes to parse_shortcut_bytes. That parser moves one offset forward through
 * header, ID list, LinkInfo and counted strings, so a section must be stepped over before the next
 * can be found. Reads outside the bytes give nullopt, and damaged input leaves fields unset. Once
 * the header is accepted or the shell has answered, the result goes through finish_shortcut_info.
 */
#include "providers/app/shortcut_file_p.h"

#include <system_error>

#include "core/model/path.h"
#if defined(_WIN32)
#include "utils/native_path.h"
#include "platform/shell_discovery.h"
#endif
#include "providers/app/diagnostics_p.h"
#include "utils/text.h"
#include "utils/native_path.h"
#include "utils/error_stream.h"
#include "utils/bounded_read.h"
#include "utils/utf8.h"

namespace vemra::discovery {

namespace {

// Bits of the flags word at offset 20. They tell which sections follow the header, except
// kIsUnicode, which sets the width of the counted strings.
constexpr std::uint32_t kHasLinkTargetIdList = 0x1;
constexpr std::uint32_t kHasLinkInfo = 0x2;
constexpr std::uint32_t kHasName = 0x4;
constexpr std::uint32_t kHasRelativePath = 0x8;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasArguments = 0x20;
constexpr std::uint32_t kHasIconLocation = 0x40;
constexpr std::uint32_t kIsUnicode = 0x80;

// Little-endian, built from the highest byte down: 4C 00 00 00 gives 0x4C. Testing at > b.size()
// first keeps the unsigned subtraction from wrapping and letting a far offset through.
std::optional<std::uint32_t> u32(std::string_view b, std::size_t at) {
  if (at > b.size() || b.size() - at < 4) return std::nullopt;
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

std::optional<std::uint16_t> u16(std::string_view b, std::size_t at) {
  if (at > b.size() || b.size() - at < 2) return std::nullopt;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

// Takes whole two-byte units, so an odd last byte is dropped. Unlike read_nul_terminated_utf16, it
// does not reject unpaired surrogates.
std::string utf16_units_lossy(std::string_view bytes) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return utf16_to_utf8_lossy(units);
}

// The target from LinkInfo, or none.
std::optional<std::string> link_info_target(std::string_view data, std::size_t at) {
  auto size = u32(data, at);
  auto header = u32(data, at + 4);
  // The size was read at this offset, so data.size() - at cannot wrap. The 0x1C minimum covers the
  // fields at 16 and 24, and a header no larger than the block keeps header fields inside info.
  if (!size || !header || *size < 0x1C || *size > data.size() - at || *header < 0x1C || *header > *size) {
    return std::nullopt;
  }
  std::string_view info = data.substr(at, *size);
  // A text must start after the header and inside the block; any other offset counts as absent.
  auto usable = [&](std::uint32_t offset) { return offset >= *header && offset < *size; };
  const bool wide_header = *header >= 0x24;
  std::optional<std::string> base;
  auto local = u32(info, 16);
  auto suffix_offset = u32(info, 24);
  // A header of at least 0x24 bytes contains the offsets at 28 and 32, so both can be
  // dereferenced. A usable wide offset wins over the ANSI one, and if its text cannot be read
  // there is no return to ANSI.
  if (wide_header && usable(*u32(info, 28))) {
    base = read_nul_terminated_utf16(info, *u32(info, 28));
  } else if (local && *local != 0 && usable(*local)) {
    base = read_nul_terminated_ansi(info, *local);
  } else {
    return std::nullopt;
  }
  if (!base) return std::nullopt;
  std::optional<std::string> suffix;
  if (wide_header && usable(*u32(info, 32))) {
    suffix = read_nul_terminated_utf16(info, *u32(info, 32));
  } else if (suffix_offset && *suffix_offset != 0 && usable(*suffix_offset)) {
    suffix = read_nul_terminated_ansi(info, *suffix_offset);
  }
  // A base of C:\Data with the suffix app.exe gives C:\Data\app.exe. A missing, unreadable or
  // empty suffix leaves the base alone.
  if (suffix && !suffix->empty()) return *base + "\\" + *suffix;
  return base;
}

}  // namespace

// A text with no terminator before the end of the bytes is refused, not returned cut short.
std::optional<std::string> read_nul_terminated_ansi(std::string_view bytes, std::size_t offset) {
  if (offset >= bytes.size()) return std::nullopt;
  std::size_t end = bytes.find('\0', offset);
  if (end == std::string_view::npos) return std::nullopt;
  return utf8_lossy(bytes.substr(offset, end - offset));
}

std::optional<std::string> read_nul_terminated_utf16(std::string_view bytes, std::size_t offset) {
  std::u16string units;
  for (std::size_t i = offset; i + 1 < bytes.size(); i += 2) {
    auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (unit == 0) {
      // Strict: an unpaired surrogate makes the text unreadable.
      for (std::size_t k = 0; k < units.size(); ++k) {
        char16_t u = units[k];
        // A high surrogate needs a low one right after it, and the pair is then skipped together:
        // D83D DE00 passes, D83D alone does not.
        if (u >= 0xD800 && u <= 0xDBFF) {
          if (k + 1 >= units.size() || units[k + 1] < 0xDC00 || units[k + 1] > 0xDFFF) return std::nullopt;
          ++k;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
          return std::nullopt;
        }
      }
      return utf16_to_utf8_lossy(units);
    }
    units.push_back(unit);
  }
  return std::nullopt;
}

// Only the target is dropped; arguments, working folder and icon fields stay. The message is
// written only when the debug variable is set.
ShortcutInfo finish_shortcut_info(ShortcutInfo info) {
  if (info.target && has_extension_ascii(*info.target, "ico")) {
    if (provider_debug_variable_set()) {
      write_error_line("ignoring shortcut with icon-file target: " + path_text(*info.target) + "\n");
    }
    info.target.reset();
  }
  return info;
}

ShortcutInfo parse_shortcut_bytes(std::string_view data, const std::filesystem::path& link_folder,
                                  LinkStringData strings) {
  ShortcutInfo info;
  // The fixed header is 76 bytes, so past this check the reads at 20 and 56 cannot fail. Bad input
  // returns an empty info.
  if (data.size() < 76 || u32(data, 0) != 0x4Cu) return info;
  const std::uint32_t flags = *u32(data, 20);
  const auto icon_index = static_cast<std::int32_t>(*u32(data, 56));
  std::size_t at = 76;
  if (flags & kHasLinkTargetIdList) {
    auto n = u16(data, at);
    if (!n) return finish_shortcut_info(info);
    // The count excludes its own two bytes: a list of 32 bytes moves the offset from 76 to 110.
    at += 2 + *n;
  }
  std::optional<std::string> target;
  if (flags & kHasLinkInfo) {
    target = link_info_target(data, at);
    auto size = u32(data, at);
    // The block is stepped over by its stated size even when it gave no target, since the strings
    // start behind it. Without a readable size the offset goes to the end and no string is read.
    at = size ? at + *size : data.size();
  }
  if (strings == LinkStringData::Ignored) {
    if (target) info.target = Path(*target).fs();
    return finish_shortcut_info(info);
  }
  // String data: counted texts, UTF-16 units or bytes.
  const bool wide = (flags & kIsUnicode) != 0;
  // Reads the string at the current offset and moves past it: a count of 5 in wide text advances 2
  // + 10 bytes. An unset bit moves nothing. A truncated string sends the offset to the end, so
  // later ones are absent too instead of being read from the wrong place.
  auto next_string = [&](std::uint32_t bit) -> std::optional<std::string> {
    if (!(flags & bit)) return std::nullopt;
    auto count = u16(data, at);
    if (!count) {
      at = data.size();
      return std::nullopt;
    }
    std::size_t bytes = static_cast<std::size_t>(*count) * (wide ? 2 : 1);
    if (at + 2 > data.size() || data.size() - at - 2 < bytes) {
      at = data.size();
      return std::nullopt;
    }
    std::string_view raw = data.substr(at + 2, bytes);
    at += 2 + bytes;
    return wide ? utf16_units_lossy(raw) : utf8_lossy(raw);
  };
  // The strings have no index, so these calls must keep the file's order. The name is not used,
  // but skipping its call would make the next string read the name's bytes.
  next_string(kHasName);
  auto relative = next_string(kHasRelativePath);
  auto working = next_string(kHasWorkingDir);
  auto arguments = next_string(kHasArguments);
  auto icon = next_string(kHasIconLocation);
  // The LinkInfo target wins; the relative path, joined to the link's own folder, is used only
  // without one.
  if (target) {
    info.target = Path(*target).fs();
  } else if (relative && !relative->empty()) {
    info.target = link_folder / Path(*relative).fs();
  }
  if (arguments && !arguments->empty()) info.arguments = *arguments;
  if (working && !working->empty()) info.working_directory = Path(*working).fs();
  // The header's icon index is kept only together with an icon location; otherwise it stays 0.
  if (icon && !icon->empty()) {
    info.icon_location = Path(*icon).fs();
    info.has_icon_location = true;
    info.icon_index = icon_index;
  }
  return finish_shortcut_info(info);
}

ShortcutInfo read_shortcut_file(const std::filesystem::path& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  // A failed size query does not end the read here; the same limit is passed to read_file_limited
  // below.
  if (!ec && size > kMaxShortcutBytes) {
    write_error_line("ignoring oversized shortcut file: " + path_text(path) + "\n");
    return {};
  }
#if defined(_WIN32)
  // The shell's own reading first; the file's structure is read when the shell cannot.
  if (auto link = platform::windows_desktop::read_shell_link_resolved(path)) {
    ShortcutInfo info;
    info.target = Path(path_text(link->target)).fs();
    if (!link->arguments.empty()) info.arguments = path_text(std::filesystem::path(link->arguments));
    if (!link->working_directory.empty()) {
      info.working_directory = Path(path_text(link->working_directory)).fs();
    }
    if (!link->icon_location.empty()) {
      info.icon_location = Path(path_text(link->icon_location)).fs();
      info.has_icon_location = true;
      info.icon_index = link->icon_index;
    }
    // The shell's answer gets the same icon-file check as parsed bytes.
    return finish_shortcut_info(std::move(info));
  }
#endif
  auto bytes = read_file_limited(path, kMaxShortcutBytes);
  if (!bytes) return {};
#if defined(_WIN32)
  // Behind the shell's reading only the LinkInfo path is trusted.
  return parse_shortcut_bytes(*bytes, path.parent_path(), LinkStringData::Ignored);
#else
  return parse_shortcut_bytes(*bytes, path.parent_path());
#endif
}

// Splits at the first equals sign, so URL=a?b=c yields a?b=c. Section headings are not considered,
// and an empty value returns an empty string, not nullopt.
std::optional<std::string> internet_shortcut_url(std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::size_t eq = line.find('=');
    if (eq != std::string_view::npos && equals_ignore_ascii_case(trim_view(line.substr(0, eq)), "URL")) {
      return std::string(trim_view(line.substr(eq + 1)));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace vemra::discovery
