// GUIDs written as text ("ED7BA470-8E54-465E-825C-99712043E01C").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vemra {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};
  bool operator==(const Guid&) const = default;
};

// Five groups of 8, 4, 4, 4 and 12 hexadecimal digits in either case joined by "-", without
// braces; nothing for any other text.
std::optional<Guid> parse_guid_text(std::string_view text);

}  // namespace vemra
