#include "providers/settings_page_policy.h"

#include <cstdlib>
#include <iostream>

#include "utils/text.h"
#include "utils/utf8.h"

namespace vemra::windows_settings {

namespace {


bool is_page_char(char c) {
  return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether the ";"-separated list names the page (ASCII case ignored, blanks around names allowed).
bool page_listed(std::string_view list, std::string_view page) {
  while (true) {
    const auto semicolon = list.find(';');
    const std::string piece = trim(list.substr(0, semicolon));
    if (piece.size() == page.size() && equals_ignore_ascii_case(piece, page)) return true;
    if (semicolon == std::string_view::npos) return false;
    list.remove_prefix(semicolon + 1);
  }
}

}  // namespace

bool settings_page_visible(const WindowsSettingsContext& context, std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) return false;
  if (!equals_ignore_ascii_case(uri.substr(0, colon), "ms-settings")) return false;
  const std::string_view page = uri.substr(colon + 1);
  for (char c : page) {
    if (!is_page_char(c)) return false;
  }
  if (!context.settings_app_present) return false;
  for (const std::string& policy : context.page_visibility_policies) {
    const std::string value = trim(policy);
    const auto rule_end = value.find(':');
    if (rule_end == std::string::npos) continue;
    const std::string_view rule = std::string_view(value).substr(0, rule_end);
    const std::string_view list = std::string_view(value).substr(rule_end + 1);
    if (equals_ignore_ascii_case(rule, "hide")) {
      if (page_listed(list, page)) return false;
    } else if (equals_ignore_ascii_case(rule, "showonly")) {
      if (!page.empty() && !page_listed(list, page)) return false;
    }
  }
  return true;
}

std::optional<std::string> registry_string_from_value(std::uint32_t type, std::span<const std::uint8_t> bytes) {
  if ((type != kRegSz && type != kRegExpandSz) || bytes.size() < 2) return std::nullopt;
  std::u16string units((bytes.size() + 1) / 2, u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    units[i / 2] = static_cast<char16_t>(units[i / 2] | (static_cast<char16_t>(bytes[i]) << (8 * (i % 2))));
  }
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

void control_panel_trace(std::string_view message) {
  if (std::getenv("VEMRA_PROVIDER_DEBUG") == nullptr) return;
  if (message.size() < 13 || !message.starts_with("Control Panel")) return;
  std::string line = "[provider] ";
  line.append(message);
  line.push_back('\n');
  std::cerr << line << std::flush;
}

DevicePresence hid_device_presence(const std::optional<std::vector<RawInputDevice>>& devices,
                                   std::uint16_t usage_page, std::uint16_t usage) {
  if (!devices) return DevicePresence::Undetermined;
  if (devices->empty()) return DevicePresence::Absent;
  bool failed = false;
  for (const RawInputDevice& device : *devices) {
    if (!device.hid) continue;
    if (!device.info) {
      failed = true;
      continue;
    }
    if (device.info->hid && device.info->usage_page == usage_page && device.info->usage == usage) {
      return DevicePresence::Present;
    }
  }
  return failed ? DevicePresence::Undetermined : DevicePresence::Absent;
}

}  // namespace vemra::windows_settings
