// What every file-search back end answers, and how a running file query is stopped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/query_context.h"
#include "utils/result.h"

namespace vemra::file_search {

// One hit: the file or folder name and its full path.
struct FileSearchEntry {
  std::string name;
  std::string path;
  friend bool operator==(const FileSearchEntry&, const FileSearchEntry&) = default;
};

// Why a running file query stops early, as the one who runs it says: its run was abandoned
// (Cancelled) or ran out of time (TimedOut), and the text the query's error then carries (the
// asker's own: the file-search session's, a plugin query's interrupt texts).
struct FileSearchStop {
  engine::QueryOutcome outcome = engine::QueryOutcome::Cancelled;
  std::string_view message;  // a text that outlives the query
};

// The error of a query that a stop ended.
inline Error file_search_stopped(const FileSearchStop& stop) { return Error(std::string(stop.message)); }

// Asked repeatedly during a query: none goes on, a stop ends the query.
using FileSearchCancelCheck = std::function<std::optional<FileSearchStop>()>;

// Called once right before a home-folder query starts (the plugin host lifts its deadline).
using BeforeWindowsSearch = std::function<void()>;

enum class FileSortKey { Name, Path };

// Stable sort by the Unicode lower case of the name (or the path), then by the path's bytes.
void sort_file_entries(std::vector<FileSearchEntry>& entries, FileSortKey key);

// The entries from `offset` on, at most `count`.
std::vector<FileSearchEntry> file_entries_page(std::vector<FileSearchEntry> entries, std::uint64_t offset,
                                               std::uint64_t count);

}  // namespace vemra::file_search
