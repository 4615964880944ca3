// What every file-search back end answers, and how a running file query is stopped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vemra::file_search {

// One hit: the file or folder name and its full path.
struct FileSearchEntry {
  std::string name;
  std::string path;
  friend bool operator==(const FileSearchEntry&, const FileSearchEntry&) = default;
};

// Asked repeatedly during a query: none goes on, a message stops the query with that message.
using FileSearchCancelCheck = std::function<std::optional<std::string>()>;

// Called once right before a home-folder query starts (the plugin host lifts its deadline).
using BeforeWindowsSearch = std::function<void()>;

enum class FileSortKey { Name, Path };

// Stable sort by the Unicode lower case of the name (or the path), then by the path's bytes.
void sort_file_entries(std::vector<FileSearchEntry>& entries, FileSortKey key);

// The entries from `offset` on, at most `count`.
std::vector<FileSearchEntry> file_entries_page(std::vector<FileSearchEntry> entries, std::uint64_t offset,
                                               std::uint64_t count);

}  // namespace vemra::file_search
