// Version resources and PE images around them, written byte by byte for the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace vemra::platform::pe_fixture {

using test::TempDir;
using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
inline void set16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
inline void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  set16(b, at, v & 0xFFFF);
  set16(b, at + 2, v >> 16);
}
inline void pad4(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}
inline void put_utf16(Bytes& b, const std::u16string& s) {
  for (char16_t c : s) put16(b, c);
  put16(b, 0);
}

inline std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A node: length, value length, type, key, padding, value, padding, children.
inline Bytes node(const std::string& key, const Bytes& value, std::uint16_t value_length, bool text, const std::vector<Bytes>& children) {
  Bytes b;
  put16(b, 0);
  put16(b, value_length);
  put16(b, text ? 1 : 0);
  put_utf16(b, u16(key));
  pad4(b);
  b.insert(b.end(), value.begin(), value.end());
  for (const auto& c : children) {
    pad4(b);
    b.insert(b.end(), c.begin(), c.end());
  }
  set16(b, 0, static_cast<std::uint32_t>(b.size()));
  return b;
}

inline Bytes string_node(const std::string& key, const std::u16string& value) {
  Bytes v;
  put_utf16(v, value);
  return node(key, v, static_cast<std::uint16_t>(value.size() + 1), true, {});
}

struct Table {
  std::string id;  // "040904b0"
  std::vector<std::pair<std::string, std::u16string>> strings;
};

inline Bytes version_block(const std::vector<Table>& tables, const std::optional<std::vector<std::uint32_t>>& translations) {
  std::vector<Bytes> string_tables;
  for (const auto& t : tables) {
    std::vector<Bytes> strings;
    for (const auto& [k, v] : t.strings) strings.push_back(string_node(k, v));
    string_tables.push_back(node(t.id, {}, 0, true, strings));
  }
  std::vector<Bytes> children = {node("StringFileInfo", {}, 0, true, string_tables)};
  if (translations) {
    Bytes v;
    for (auto pair : *translations) put32(v, pair);
    children.push_back(node("VarFileInfo", {}, 0, true, {node("Translation", v, static_cast<std::uint16_t>(v.size()), false, {})}));
  }
  Bytes fixed(52, 0);
  set32(fixed, 0, 0xFEEF04BD);
  return node("VS_VERSION_INFO", fixed, 52, false, children);
}

// PE32+ image with one ".rsrc" section: type 16 -> name 1 -> language 0x409 -> the block.
inline Bytes pe_image(const Bytes& block) {
  constexpr std::uint32_t kRva = 0x1000;
  Bytes rsrc;
  auto directory = [&](std::uint32_t id, std::uint32_t target) {
    put32(rsrc, 0); put32(rsrc, 0); put16(rsrc, 0); put16(rsrc, 0); put16(rsrc, 0); put16(rsrc, 1);
    put32(rsrc, id);
    put32(rsrc, target);
  };
  directory(16, 0x80000000u | 24);
  directory(1, 0x80000000u | 48);
  directory(0x409, 72);
  put32(rsrc, kRva + 88);  // data entry: rva, size, code page, reserved
  put32(rsrc, static_cast<std::uint32_t>(block.size()));
  put32(rsrc, 0);
  put32(rsrc, 0);
  rsrc.resize(88, 0);
  rsrc.insert(rsrc.end(), block.begin(), block.end());
  while (rsrc.size() % 0x200) rsrc.push_back(0);

  Bytes img(64, 0);
  img[0] = 'M';
  img[1] = 'Z';
  set32(img, 0x3C, 64);
  put32(img, 0x00004550);
  put16(img, 0x8664);  // machine
  put16(img, 1);       // sections
  put32(img, 0); put32(img, 0); put32(img, 0);
  put16(img, 240);     // optional header size
  put16(img, 0x22);
  const std::size_t opt = img.size();
  img.resize(opt + 240, 0);
  set16(img, opt, 0x20B);
  set32(img, opt + 108, 16);  // data directories
  set32(img, opt + 112 + 2 * 8, kRva);
  set32(img, opt + 112 + 2 * 8 + 4, static_cast<std::uint32_t>(rsrc.size()));
  Bytes section(40, 0);
  const char name[] = ".rsrc";
  for (int i = 0; i < 5; ++i) section[i] = name[i];
  set32(section, 8, static_cast<std::uint32_t>(rsrc.size()));
  set32(section, 12, kRva);
  set32(section, 16, static_cast<std::uint32_t>(rsrc.size()));
  set32(section, 20, 0x200);
  img.insert(img.end(), section.begin(), section.end());
  img.resize(0x200, 0);
  img.insert(img.end(), rsrc.begin(), rsrc.end());
  return img;
}

inline std::filesystem::path write_bytes(const TempDir& dir, const std::string& name, const Bytes& bytes) {
  const auto p = dir / name;
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return p;
}

}  // namespace vemra::platform::pe_fixture
