// Shell link bytes written from the public format, for the reader tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vemra::discovery::test_lnk {

inline void put32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void put16(std::string& b, std::uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}
inline void put_utf16(std::string& b, std::string_view ascii) {
  for (char c : ascii) put16(b, static_cast<std::uint16_t>(static_cast<unsigned char>(c)));
}

// Header, a one-item ID list, LinkInfo with a local base path and a common suffix, and the
// working folder, arguments and (when given) icon location as UTF-16 string data.
inline std::string shell_link(std::string_view base, std::string_view suffix, std::string_view arguments,
                              std::string_view working_dir = "", std::int32_t icon_index = 0,
                              std::string_view icon_location = "") {
  const std::uint32_t flags = 0x1 | 0x2 | 0x80 | 0x20 | 0x10 | (icon_location.empty() ? 0 : 0x40);
  std::string b;
  put32(b, 0x4C);
  b += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  put32(b, flags);
  b.resize(56, '\0');
  put32(b, static_cast<std::uint32_t>(icon_index));
  b.resize(76, '\0');
  // ID list: one 4-byte item (size, payload) and the terminator.
  put16(b, 6);
  put16(b, 4);
  put16(b, 0xABCD);
  put16(b, 0);
  std::string info;
  const std::uint32_t header = 0x1C;
  const std::uint32_t base_at = header;
  const std::uint32_t suffix_at = base_at + static_cast<std::uint32_t>(base.size()) + 1;
  const std::uint32_t size = suffix_at + static_cast<std::uint32_t>(suffix.size()) + 1;
  put32(info, size);
  put32(info, header);
  put32(info, 1);  // VolumeIDAndLocalBasePath
  put32(info, 0);
  put32(info, base_at);
  put32(info, 0);
  put32(info, suffix_at);
  info += base;
  info += '\0';
  info += suffix;
  info += '\0';
  b += info;
  // String data in format order: working folder before arguments.
  put16(b, static_cast<std::uint16_t>(working_dir.size()));
  put_utf16(b, working_dir);
  put16(b, static_cast<std::uint16_t>(arguments.size()));
  put_utf16(b, arguments);
  if (!icon_location.empty()) {
    put16(b, static_cast<std::uint16_t>(icon_location.size()));
    put_utf16(b, icon_location);
  }
  return b;
}

// Header and a relative path only (no ID list, no LinkInfo).
inline std::string relative_only_link(std::string_view relative) {
  std::string b;
  put32(b, 0x4C);
  b += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  put32(b, 0x8 | 0x80);
  b.resize(76, '\0');
  put16(b, static_cast<std::uint16_t>(relative.size()));
  put_utf16(b, relative);
  return b;
}

// The same bytes under another class id, which the shell's link object refuses to load.
inline std::string with_foreign_class_id(std::string bytes) {
  for (std::size_t i = 4; i < 20 && i < bytes.size(); ++i) bytes[i] = '\x5A';
  return bytes;
}

}  // namespace vemra::discovery::test_lnk
