/*
 * Splits GUID text at its dashes, checks all five groups, and only then converts them. parse_hex
 * does both the check and the conversion, so the later dereferences always find a value.
 */
#include "utils/guid.h"

#include <string>

#include "utils/text.h"

namespace vemra {

namespace {

// An empty text gives 0. Beyond 16 digits the top ones would be shifted out; the caller's size
// check allows at most 12.
std::optional<std::uint64_t> parse_hex(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    const int d = hex_digit_value(c);
    if (d < 0) return std::nullopt;
    value = (value << 4) | static_cast<unsigned>(d);
  }
  return value;
}

}  // namespace

std::optional<Guid> parse_guid_text(std::string_view text) {
  constexpr std::array<std::size_t, 5> kGroupSizes = {8, 4, 4, 4, 12};
  std::array<std::string_view, 5> groups;
  std::size_t count = 0;
  while (true) {
    const auto dash = text.find('-');
    // Stops a sixth group before it is written past the array.
    if (count == groups.size()) return std::nullopt;
    groups[count++] = text.substr(0, dash);
    if (dash == std::string_view::npos) break;
    text.remove_prefix(dash + 1);
  }
  if (count != groups.size()) return std::nullopt;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].size() != kGroupSizes[i] || !parse_hex(groups[i])) return std::nullopt;
  }
  Guid guid;
  guid.data1 = static_cast<std::uint32_t>(*parse_hex(groups[0]));
  guid.data2 = static_cast<std::uint16_t>(*parse_hex(groups[1]));
  guid.data3 = static_cast<std::uint16_t>(*parse_hex(groups[2]));
  // Groups four and five form 16 digits, two per byte: "825C" and "99712043E01C" give 0x82, 0x5C,
  // 0x99 and so on.
  const std::string tail = std::string(groups[3]) + std::string(groups[4]);
  for (std::size_t i = 0; i < guid.data4.size(); ++i) {
    guid.data4[i] = static_cast<std::uint8_t>(*parse_hex(std::string_view(tail).substr(2 * i, 2)));
  }
  return guid;
}

}  // namespace vemra
