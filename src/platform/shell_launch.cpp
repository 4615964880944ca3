#include "platform/shell_launch.h"

#include <cstdlib>

#include <filesystem>

#include "utils/text.h"
#include "utils/utf8.h"

namespace vemra::platform {

namespace {

constexpr std::size_t kMaxIdListBytes = 65536;
constexpr std::size_t kMaxBase64Chars = 87384;
constexpr std::size_t kMaxHexDigits = 131072;

int base64url_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// The byte of the next pair of hex digits; an invalid digit sets failed and ends the walk.
std::optional<std::uint8_t> next_hex_byte(std::string_view digits, std::size_t& pos, bool& failed) {
  if (pos + 2 > digits.size()) return std::nullopt;
  const int hi = hex_digit_value(digits[pos]);
  const int lo = hex_digit_value(digits[pos + 1]);
  if (hi < 0 || lo < 0) {
    failed = true;
    return std::nullopt;
  }
  pos += 2;
  return static_cast<std::uint8_t>(hi * 16 + lo);
}

std::optional<std::vector<std::uint8_t>> decode_base64url(std::string_view text) {
  if (text.size() > kMaxBase64Chars || text.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = base64url_value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  // Left-over bits of the last character must be zero in a canonical encoding.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

bool is_well_formed_id_list(const std::vector<std::uint8_t>& list) {
  if (list.size() < 2 || list.size() > kMaxIdListBytes) return false;
  std::size_t offset = 0;
  bool any_item = false;
  while (offset + 2 <= list.size()) {
    const std::size_t size = list[offset] | (list[offset + 1] << 8);
    if (size == 0) return any_item && offset + 2 == list.size();
    if (size == 1) return false;
    offset += size;
    if (offset + 2 > list.size()) return false;
    any_item = true;
  }
  return false;
}

std::string path_extension(std::string_view path) {
  auto ext = std::filesystem::path(std::string(path)).extension().string();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  return ext;
}

}  // namespace

std::optional<WindowTarget> decisive_window_switch(std::span<const ActionSummary> actions) {
  for (const auto& a : actions) {
    if (a.kind == ActionKind::ContextMenu) continue;
    if (a.kind == ActionKind::SwitchWindow) return a.window;
    return std::nullopt;
  }
  return std::nullopt;
}

Status switch_to_window(WindowControl& control, const WindowTarget& target, std::uint32_t own_process_id) {
  if (target.window == 0 || target.process_id == 0 || target.process_id == own_process_id)
    return Error(std::string(kWindowTargetInvalid));
  if (!control.window_exists(target.window)) return Error(std::string(kWindowGone));
  if (control.window_process_id(target.window) != target.process_id)
    return Error(std::string(kWindowTargetChanged));
  if (!control.window_is_eligible(target.window)) return Error(std::string(kWindowNotEligible));
  if (control.window_is_minimized(target.window)) control.restore_window(target.window);
  if (!control.activate_window(target.window)) return Error(std::string(kActivationRefusedHere));
  return {};
}

bool claims_shell_id_list(std::string_view target) {
  return target.starts_with(kShellIdListHexPrefix) || target.starts_with(kShellIdList64Prefix);
}

std::optional<std::vector<std::uint8_t>> decode_shell_id_list(std::string_view target) {
  if (!is_valid_utf8(target)) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> list;
  if (target.starts_with(kShellIdList64Prefix)) {
    list = decode_base64url(target.substr(kShellIdList64Prefix.size()));
  } else if (target.starts_with(kShellIdListHexPrefix)) {
    const auto digits = target.substr(kShellIdListHexPrefix.size());
    if (digits.size() < 4 || digits.size() > kMaxHexDigits || digits.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    std::size_t pos = 0;
    bool failed = false;
    while (auto b = next_hex_byte(digits, pos, failed)) bytes.push_back(*b);
    if (failed) return std::nullopt;
    list = std::move(bytes);
  }
  if (!list || !is_well_formed_id_list(*list)) return std::nullopt;
  return list;
}

bool has_ico_extension(std::string_view path) { return equals_ignore_ascii_case(path_extension(path), "ico"); }

bool has_lnk_extension(std::string_view path) { return equals_ignore_ascii_case(path_extension(path), "lnk"); }

bool has_update_stem(std::string_view path) {
  return equals_ignore_ascii_case(std::filesystem::path(std::string(path)).stem().string(), "update");
}

bool is_shell_namespace_target(std::string_view target) {
  const auto t = trim_view(target);
  return starts_with_ignore_ascii_case(t, "shell:") || t.starts_with("::");
}

std::optional<std::string> apps_folder_app_id(std::string_view target) {
  const auto t = trim_view(target);
  if (!starts_with_ignore_ascii_case(t, "shell:AppsFolder\\") && !starts_with_ignore_ascii_case(t, "shell:AppsFolder/"))
    return std::nullopt;
  auto id = t.substr(kAppsFolderPrefix.size());
  if (id.empty()) return std::nullopt;
  return std::string(id);
}

std::optional<std::string> desktop_id_from_app_id(std::string_view app_id) {
  auto base = app_id;
  if (base.ends_with("!App")) base.remove_suffix(4);
  if (base.empty() || base.find_first_of("/\\!") != std::string_view::npos) return std::nullopt;
  return std::string(base) + ".desktop";
}

std::string app_id_from_desktop_id(std::string_view desktop_id) {
  auto base = desktop_id;
  if (base.ends_with(".desktop")) base.remove_suffix(8);
  return std::string(base) + "!App";
}

std::optional<std::string> portable_executable_override() {
  if (const char* v = std::getenv("VEMRA_PORTABLE_EXECUTABLE")) return std::string(v);
  return std::nullopt;
}

Result<std::string> check_preview_link(std::string_view text) {
  const auto link = trim_view(text);
  if (!link.starts_with("https://") && !link.starts_with("http://")) return Error(std::string(kPreviewLinkUnsupported));
  if (contains_white_space(link)) return Error(std::string(kPreviewLinkInvalid));
  return std::string(link);
}

std::string powershell_command_arguments(std::string_view command) {
  // Quoted by the rules Windows programs split their command line with: backslashes are
  // literal unless a double quote follows, so those before a quote and before the closing
  // quote are doubled; otherwise "C:\" or a\"b would end the argument early.
  std::string escaped;
  std::size_t backslashes = 0;
  for (char c : command) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    escaped.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    escaped += c;
  }
  escaped.append(backslashes * 2, '\\');
  return "-NoLogo -NoExit -Command \"" + escaped + "\"";
}

}  // namespace vemra::platform
