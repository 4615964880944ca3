#include "platform/version_info.h"

#include <gtest/gtest.h>

#include <fstream>

#include "utils/native_path.h"
#include "utils/unicode.h"
#include "platform/pe_version.h"
#include "pe_fixture.h"
#include "support/temp_dir.h"

namespace vemra::platform {
namespace {

using test::TempDir;
using namespace pe_fixture;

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
  // Longer by some bytes, so that even a coarse file clock tells the versions apart.
  auto second = pe_image(version_block({{"040904b0", {{"FileDescription", u"Second, longer"}}}}, kUsEnglish));
  second.resize(second.size() + 16, 0);
  write_bytes(dir, "app.exe", second);
  EXPECT_NE(file_info_cache_key(path), key);
  EXPECT_EQ(read_version_description(path).descriptions, std::vector<std::string>{"Second, longer"});
}

TEST(VersionInfo, CacheKeyNamesPathSizeAndTime) {
  TempDir dir;
  const auto path = dir.path() / std::filesystem::path(u8"Dir\u00C4") / "File.EXE";
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << "12345";
  const auto key = file_info_cache_key(path);
  const auto lowered = unicode_lower(path_text(path));
  EXPECT_NE(lowered.find("dir\xC3\xA4"), std::string::npos);
  EXPECT_NE(lowered.find("file.exe"), std::string::npos);
  ASSERT_EQ(key.substr(0, lowered.size() + 3), lowered + "|5|") << key;
  EXPECT_GT(std::stoll(key.substr(lowered.size() + 3)), 0);
  EXPECT_EQ(file_info_cache_key(dir / "Gone.exe"), unicode_lower(path_text(dir / "Gone.exe")));
}

}  // namespace
}  // namespace vemra::platform
