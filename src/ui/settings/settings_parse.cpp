#include "ui/settings/settings_parse_p.h"

#include <limits>
#include <string>
#include <utility>

namespace vemra::ui::settings {
namespace {

// Decimal digits after an optional sign, as the integer texts of the file are read: the
// reasons are those the settings window has always shown.
Result<std::uint64_t> parse_magnitude(std::string_view text, std::uint64_t limit, bool negative) {
  if (text.empty()) return Error("cannot parse integer from empty string");
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return Error("invalid digit found in string");
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (limit - digit) / 10)
      return Error(negative ? "number too small to fit in target type" : "number too large to fit in target type");
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

Result<bool> parse_toggle_value(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return Error("expected a boolean, got " + std::string(text));
}

Result<std::uint32_t> parse_u32(std::string_view text) {
  if (text.empty()) return Error("cannot parse integer from empty string");
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return Error("invalid digit found in string");
  auto value = parse_magnitude(text, std::numeric_limits<std::uint32_t>::max(), false);
  if (!value.ok()) return std::move(value).error();
  return static_cast<std::uint32_t>(*value);
}

Result<std::int32_t> parse_i32(std::string_view text) {
  if (text.empty()) return Error("cannot parse integer from empty string");
  const bool negative = text.front() == '-';
  if (negative || text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return Error("invalid digit found in string");
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  auto value = parse_magnitude(text, limit, negative);
  if (!value.ok()) return std::move(value).error();
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(*value)) : static_cast<std::int32_t>(*value);
}

Result<std::uint32_t> parse_setting_u32(std::string_view text, std::string_view key) {
  auto value = parse_u32(text);
  if (!value.ok()) return Error("invalid unsigned integer for " + std::string(key) + ": " + value.error().message());
  return *value;
}

Result<std::int32_t> parse_setting_i32(std::string_view text, std::string_view key) {
  auto value = parse_i32(text);
  if (!value.ok()) return Error("invalid integer for " + std::string(key) + ": " + value.error().message());
  return *value;
}

}  // namespace vemra::ui::settings
