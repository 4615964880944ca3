#include "providers/dynamic/file_search_entry.h"

#include <algorithm>

#include "utils/unicode.h"

namespace vemra::file_search {

void sort_file_entries(std::vector<FileSearchEntry>& entries, FileSortKey key) {
  struct Keyed {
    std::string key;
    FileSearchEntry entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  for (auto& e : entries) {
    std::string folded = unicode_lower(key == FileSortKey::Name ? e.name : e.path);
    keyed.push_back({std::move(folded), std::move(e)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.entry.path < b.entry.path;
  });
  entries.clear();
  for (auto& k : keyed) entries.push_back(std::move(k.entry));
}

std::vector<FileSearchEntry> file_entries_page(std::vector<FileSearchEntry> entries, std::uint64_t offset,
                                               std::uint64_t count) {
  std::vector<FileSearchEntry> page;
  for (std::uint64_t i = offset; i < entries.size() && page.size() < count; ++i) {
    page.push_back(std::move(entries[static_cast<std::size_t>(i)]));
  }
  return page;
}

}  // namespace vemra::file_search
