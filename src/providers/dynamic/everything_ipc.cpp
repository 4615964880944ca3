/*
 * Builds the query bytes sent to Everything and reads the result list that comes back.
 * everything_query_for fills a query from UTF-8 text and encode_everything_query lays it out;
 * decode_everything_list walks the reply's item table and follows each item's offset to its texts.
 * Words are put together byte by byte, so neither the host's byte order nor the alignment of the
 * buffer matters.
 */
#include "providers/dynamic/everything_ipc.h"

#include <algorithm>

#include "utils/utf8.h"

namespace vemra::file_search {

namespace {

constexpr std::size_t kQueryHeaderWords = 7;
constexpr std::size_t kListHeaderBytes = 5 * 4;  // total, count, offset, request flags, sort type
constexpr std::size_t kItemBytes = 2 * 4;        // flags, offset of the item's data in the list

void put_word(std::vector<std::uint8_t>& out, std::uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(word >> shift));
}

std::optional<std::uint32_t> word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Subtracting after the first test avoids at + 4, which could wrap for a huge offset.
  if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::u16string utf16_of(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = decode_utf8(text, i);
    if (c >= 0x10000) {
      // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// One text field of an item's data: its length in units, the units and a NUL. Moves `at` past it.
std::optional<std::string> text_at(std::span<const std::uint8_t> list, std::size_t& at) {
  const auto units = word_at(list, at);
  if (!units) return std::nullopt;
  const std::size_t start = at + 4;
  const std::size_t bytes = static_cast<std::size_t>(*units) * 2;
  // The + 1 is the NUL: with 6 bytes after the length word, 2 units fit and 3 do not. On failure
  // `at` stays where it was.
  if (start > list.size() || (list.size() - start) / 2 < static_cast<std::size_t>(*units) + 1) return std::nullopt;
  std::u16string text(*units, u'\0');
  for (std::size_t i = 0; i < *units; ++i) {
    text[i] = static_cast<char16_t>(list[start + 2 * i] | list[start + 2 * i + 1] << 8);
  }
  at = start + bytes + 2;
  return utf16_to_utf8_lossy(text);
}

}  // namespace

std::vector<std::uint8_t> encode_everything_query(const EverythingQuery& query) {
  std::vector<std::uint8_t> out;
  out.reserve(kQueryHeaderWords * 4 + (query.search.size() + 1) * 2);
  // The order of this list is the wire layout; the service finds the fields by position.
  for (std::uint32_t word : {query.reply_window, query.reply_id, query.search_flags, query.offset,
                             query.max_results, query.request_flags, query.sort_type}) {
    put_word(out, word);
  }
  for (char16_t unit : query.search) {
    out.push_back(static_cast<std::uint8_t>(unit));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

EverythingQuery everything_query_for(std::string_view text, std::uint64_t offset, std::uint64_t count,
                                     std::uint32_t reply_window, std::uint32_t reply_id) {
  EverythingQuery query;
  query.reply_window = reply_window;
  query.reply_id = reply_id;
  // A bare cast would wrap 4294967296 to 0 and start again at the first result.
  query.offset = static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, 4294967295ULL));
  query.max_results = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 4294967295ULL));
  query.search = utf16_of(text);
  return query;
}

Result<std::vector<FileSearchEntry>> decode_everything_list(std::span<const std::uint8_t> list) {
  if (list.size() < kListHeaderBytes) return Error("the result list is shorter than its header");
  // The size test above guarantees these header words, so the optionals can be dereferenced.
  const std::uint32_t count = *word_at(list, 4);
  const std::uint32_t request_flags = *word_at(list, 12);
  const bool has_name = (request_flags & kEverythingRequestName) != 0;
  const bool has_path = (request_flags & kEverythingRequestPath) != 0;
  // Ensures that the whole item table is present, which the unchecked dereference in the loop
  // relies on.
  if ((list.size() - kListHeaderBytes) / kItemBytes < count) return Error("the result list is shorter than its items");
  std::vector<FileSearchEntry> entries;
  if (!has_name || !has_path) return entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Offsets count from the start of the list. Item 1 has its offset word at byte 20 + 8 + 4 =
    // 32.
    std::size_t at = *word_at(list, kListHeaderBytes + i * kItemBytes + 4);
    // The fields follow in the order of their request bits: the name, then the folder.
    auto name = text_at(list, at);
    // One bad item is skipped and the rest are still read. The folder can only be found after the
    // name, since text_at moves `at` past it.
    if (!name) continue;
    auto folder = text_at(list, at);
    if (!folder) continue;
    entries.push_back({*name, join_everything_path(*folder, *name)});
  }
  return entries;
}

std::string join_everything_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder adds no separator, so the result is the bare name; a forward slash at the end
  // counts as one.
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  return path;
}

}  // namespace vemra::file_search
