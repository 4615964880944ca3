/*
 * Pins the two byte layouts used to talk to Everything: the query that is sent and the result list
 * that comes back. The helpers build the expected bytes by hand rather than through the encoder,
 * so a mistake there cannot cancel itself out. Lists made by list_of go through
 * decode_everything_list, some of them damaged first, to show which faults cost one item and which
 * fail the whole list.
 */
#include "providers/dynamic/everything_ipc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vemra::file_search {
namespace {

// Lowest byte first, whatever the byte order of the host: 0x10203 becomes 03 02 01 00.
void word(std::vector<std::uint8_t>& out, std::uint32_t w) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(w >> shift));
}

// The length counts UTF-16 units without the terminator, so u"a" takes 8 bytes: 4 for the length,
// 2 for the unit and 2 for the closing zero.
void text(std::vector<std::uint8_t>& out, std::u16string_view t) {
  word(out, static_cast<std::uint32_t>(t.size()));
  for (char16_t c : t) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

TEST(EverythingIpc, TheQueryIsSevenWordsAndTheTerminatedText) {
  // The offset is a 32-bit word, so 5000000000 is clamped to 4294967295 instead of wrapping round.
  // The leading space of the text is kept.
  const auto bytes = encode_everything_query(everything_query_for(" a€", 5000000000ULL, 30, 0x10203, 7));
  std::vector<std::uint8_t> expected;
  for (std::uint32_t w : {0x10203u, 7u, 0u, 4294967295u, 30u, 3u, 1u}) word(expected, w);
  for (std::uint8_t b : {0x20, 0x00, 0x61, 0x00, 0xAC, 0x20, 0x00, 0x00}) expected.push_back(b);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(everything_query_for("x", 12, 30, 0, 0).offset, 12u);
}

// A list of the given items; each item's data is its name, then its folder.
std::vector<std::uint8_t> list_of(const std::vector<std::pair<std::u16string, std::u16string>>& items,
                                  std::uint32_t request_flags = 3) {
  std::vector<std::uint8_t> data;
  std::vector<std::uint32_t> offsets;
  // Five header words make 20 bytes, and each item adds a flags word and an offset word. Offsets
  // count from the start of the list, so the first of three items has its data at 20 + 24 = 44.
  const std::size_t header = 20 + items.size() * 8;
  for (const auto& [name, folder] : items) {
    offsets.push_back(static_cast<std::uint32_t>(header + data.size()));
    text(data, name);
    text(data, folder);
  }
  std::vector<std::uint8_t> list;
  for (std::uint32_t w : {static_cast<std::uint32_t>(items.size()), static_cast<std::uint32_t>(items.size()), 0u,
                          request_flags, 1u}) {
    word(list, w);
  }
  for (std::uint32_t offset : offsets) {
    word(list, 0);
    word(list, offset);
  }
  list.insert(list.end(), data.begin(), data.end());
  return list;
}

TEST(EverythingIpc, ListItemsBecomeEntriesInTheirOrder) {
  // A folder that already ends in a backslash gets no second one, and the lone surrogate turns
  // into U+FFFD, EF BF BD in UTF-8.
  const auto list = list_of({{u"b.txt", u"C:\\x"}, {u"a.txt", u"C:\\"}, {u"\xD800z", u"D:\\y\\"}});
  auto entries = decode_everything_list(list);
  ASSERT_TRUE(entries.ok()) << entries.error().chain();
  const std::vector<FileSearchEntry> expected = {
      {"b.txt", "C:\\x\\b.txt"}, {"a.txt", "C:\\a.txt"}, {"\xEF\xBF\xBDz", "D:\\y\\\xEF\xBF\xBDz"}};
  EXPECT_EQ(*entries, expected);
}

TEST(EverythingIpc, ItemsWithoutTheirTextsAreLeftOutAndShortListsFail) {
  // The second item's data starts past the end; the third's folder is cut off.
  auto list = list_of({{u"a", u"C:\\"}, {u"b", u"C:\\"}, {u"c", u"C:\\"}});
  // Item two's entry starts at byte 28 and its offset word at 32, so these two bytes turn the
  // offset into 65535 in a list of 104 bytes.
  list[20 + 8 + 4] = 0xFF;
  list[20 + 8 + 5] = 0xFF;
  list.resize(list.size() - 4);
  auto entries = decode_everything_list(list);
  ASSERT_TRUE(entries.ok());
  EXPECT_EQ(*entries, (std::vector<FileSearchEntry>{{"a", "C:\\a"}}));

  // Request flags of 1 announce names without folders. No path can be built then, so the item is
  // dropped, but the list itself is still valid.
  auto names_only = decode_everything_list(list_of({{u"a", u"C:\\"}}, 1));
  ASSERT_TRUE(names_only.ok());
  EXPECT_TRUE(names_only->empty());

  // One byte less than the header.
  EXPECT_FALSE(decode_everything_list(std::vector<std::uint8_t>(19)).ok());
  auto short_items = list_of({{u"a", u"C:\\"}});
  // The header fits, but the single item's entry would need bytes 20 to 27.
  short_items.resize(24);
  EXPECT_FALSE(decode_everything_list(short_items).ok());
}

}  // namespace
}  // namespace vemra::file_search
