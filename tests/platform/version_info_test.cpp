#include "platform/version_info.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/launch_text.h"
#include "platform/pe_version.h"
#include "support/temp_dir.h"

namespace vemra::platform {
namespace {

using test::TempDir;
using Bytes = std::vector<std::uint8_t>;

// ---- a version resource and a PE image around it, written byte by byte ----

void put16(Bytes& b, std::uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void set16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  set16(b, at, v & 0xFFFF);
  set16(b, at + 2, v >> 16);
}
void pad4(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}
void put_utf16(Bytes& b, const std::u16string& s) {
  for (char16_t c : s) put16(b, c);
  put16(b, 0);
}

std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A node: length, value length, type, key, padding, value, padding, children.
Bytes node(const std::string& key, const Bytes& value, std::uint16_t value_length, bool text, const std::vector<Bytes>& children) {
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

Bytes string_node(const std::string& key, const std::u16string& value) {
  Bytes v;
  put_utf16(v, value);
  return node(key, v, static_cast<std::uint16_t>(value.size() + 1), true, {});
}

struct Table {
  std::string id;  // "040904b0"
  std::vector<std::pair<std::string, std::u16string>> strings;
};

Bytes version_block(const std::vector<Table>& tables, const std::optional<std::vector<std::uint32_t>>& translations) {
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
Bytes pe_image(const Bytes& block) {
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

std::filesystem::path write_bytes(const TempDir& dir, const std::string& name, const Bytes& bytes) {
  const auto p = dir / name;
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return p;
}

const std::vector<std::uint32_t> kUsEnglish = {0x04B00409};

TEST(VersionInfo, ReadsDescriptionAndProductName) {
  TempDir dir;
  const auto block = version_block({{"040904b0", {{"FileDescription", u"  Text Editor \t"}, {"ProductName", u"Editor Suite \u00e9"}}}}, kUsEnglish);
  const auto path = write_bytes(dir, "EDITOR.EXE", pe_image(block));
  EXPECT_EQ(read_version_description(path), (VersionNames{{"Text Editor"}, {"Editor Suite \xC3\xA9"}}));
  const auto copy = write_bytes(dir, "editor.dll", pe_image(block));
  EXPECT_EQ(read_version_description(copy), VersionNames{});
  EXPECT_EQ(read_file_version_info(copy), block);
}

TEST(VersionInfo, UsesTheDeclaredTranslationsOrTheDefaults) {
  TempDir dir;
  const std::vector<Table> tables = {{"040904b0", {{"FileDescription", u"English"}}},
                                     {"040704b0", {{"FileDescription", u"Deutsch"}}},
                                     {"040904e4", {{"FileDescription", u"English 1252"}}}};
  const auto german = write_bytes(dir, "de.exe", pe_image(version_block(tables, std::vector<std::uint32_t>{0x04B00407})));
  EXPECT_EQ(read_version_description(german).descriptions, std::vector<std::string>{"Deutsch"});
  const auto none = write_bytes(dir, "none.exe", pe_image(version_block(tables, std::nullopt)));
  EXPECT_EQ(read_version_description(none).descriptions, (std::vector<std::string>{"English", "English 1252"}));
}

TEST(VersionInfo, ListsAreDistinctAndBounded) {
  TempDir dir;
  std::vector<Table> tables;
  std::vector<std::uint32_t> pairs;
  for (int i = 0; i < 40; ++i) {
    char id[9];
    std::snprintf(id, sizeof id, "%04x04b0", 0x400 + i);
    tables.push_back({id, {{"FileDescription", u16("Description " + std::to_string(i))}, {"ProductName", u"Product"}}});
    pairs.push_back(0x04B00000u | static_cast<std::uint32_t>(0x400 + i));
  }
  const auto many = read_version_description(write_bytes(dir, "many.exe", pe_image(version_block(tables, pairs))));
  EXPECT_EQ(many.descriptions.size(), 32u);
  EXPECT_TRUE(many.product_names.empty());

  const std::vector<Table> dup = {{"040904b0", {{"FileDescription", u"Same Name"}, {"ProductName", std::u16string(257, u'x')}}},
                                  {"040704b0", {{"FileDescription", u"SAME name"}, {"ProductName", u"   "}}}};
  const auto names = read_version_description(write_bytes(dir, "dup.exe", pe_image(version_block(dup, std::vector<std::uint32_t>{0x04B00409, 0x04B00407}))));
  EXPECT_EQ(names, (VersionNames{{"Same Name"}, {}}));
  // Without the length limit the long value is there.
  const auto block = read_file_version_info(dir / "dup.exe");
  ASSERT_TRUE(block);
  EXPECT_EQ(read_version_string(*block, "ProductName", false), std::vector<std::string>{std::string(257, 'x')});
}

TEST(VersionInfo, DamagedImagesGiveNothing) {
  TempDir dir;
  const auto image = pe_image(version_block({{"040904b0", {{"FileDescription", u"Tool"}}}}, kUsEnglish));
  struct Case { const char* name; Bytes bytes; };
  std::vector<Case> cases = {
      {"empty.exe", {}},
      {"text.exe", Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"truncated.exe", Bytes(image.begin(), image.begin() + 0x240)},
  };
  Bytes bad_offset = image;
  set32(bad_offset, 0x3C, 0x7FFFFFF0);
  cases.push_back({"bad-offset.exe", bad_offset});
  Bytes loop = image;
  set32(loop, 0x200 + 20, 0x80000000u);  // the type entry points back at the root: no data entry
  cases.push_back({"loop.exe", loop});
  Bytes huge_node = image;
  set16(huge_node, 0x200 + 88, 0xFFFF);  // the root node claims more than the block holds
  cases.push_back({"huge.exe", huge_node});
  for (const auto& c : cases) {
    EXPECT_EQ(read_version_description(write_bytes(dir, c.name, c.bytes)), VersionNames{}) << c.name;
  }
  EXPECT_EQ(read_version_description(dir / "missing.exe"), VersionNames{});
}

TEST(VersionInfo, QueryLooksUpKeysIgnoringCase) {
  const auto block = version_block({{"040904b0", {{"ProductName", u"Thing"}}}}, kUsEnglish);
  const auto v = query_version_value(block, "\\stringfileinfo\\040904B0\\PRODUCTNAME");
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->is_text);
  EXPECT_EQ(v->length, 6u);  // with its NUL
  EXPECT_FALSE(query_version_value(block, "\\StringFileInfo\\040904b0\\Missing"));
  EXPECT_FALSE(query_version_value(block, "\\StringFileInfo\\040904b0"));  // a table has no value
}

TEST(VersionInfo, ChangedFileIsReadAgainUnchangedOneComesFromTheCache) {
  TempDir dir;
  const auto path = write_bytes(dir, "app.exe", pe_image(version_block({{"040904b0", {{"FileDescription", u"First"}}}}, kUsEnglish)));
  const auto key = file_info_cache_key(path);
  EXPECT_EQ(read_version_description(path).descriptions, std::vector<std::string>{"First"});
  write_bytes(dir, "app.exe", pe_image(version_block({{"040904b0", {{"FileDescription", u"Second, longer"}}}}, kUsEnglish)));
  EXPECT_NE(file_info_cache_key(path), key);
  EXPECT_EQ(read_version_description(path).descriptions, std::vector<std::string>{"Second, longer"});
}

TEST(VersionInfo, CacheKeyNamesPathSizeAndTime) {
  TempDir dir;
  const auto path = dir.write("Dir\xC3\x84/File.EXE", "12345");
  const auto key = file_info_cache_key(path);
  const auto lowered = unicode_lower(path.string());
  EXPECT_NE(lowered.find("dir\xC3\xA4"), std::string::npos);
  EXPECT_NE(lowered.find("file.exe"), std::string::npos);
  ASSERT_EQ(key.substr(0, lowered.size() + 3), lowered + "|5|") << key;
  EXPECT_GT(std::stoll(key.substr(lowered.size() + 3)), 0);
  EXPECT_EQ(file_info_cache_key(dir / "Gone.exe"), unicode_lower((dir / "Gone.exe").string()));
}

}  // namespace
}  // namespace vemra::platform
