// The "windows-index" file-search back end: one page of files whose name contains the query,
// from every local volume, sorted by path. On Windows it asks the Windows Search index
// (windows_index_windows.cpp); here it walks the home folder (home_walk.cpp). The limits, the
// filter text and the merge of the volumes' answers are the same for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "providers/dynamic/file_search_entry.h"
#include "utils/result.h"

namespace vemra::file_search {

inline constexpr std::uint64_t kMaxIndexOffset = 255;
inline constexpr std::uint64_t kMaxIndexFilesPerRoot = 256;

// The roots searched, in order: the local fixed and removable volumes ("C:\", ...; not A: and
// B:) on Windows, the home folder here.
std::vector<std::filesystem::path> local_volume_roots();

Result<std::vector<FileSearchEntry>> query_windows_search_index(std::string_view query, std::uint64_t offset,
                                                                std::uint64_t count,
                                                                const FileSearchCancelCheck& cancel);

// The index's user search filter for a trimmed query: file name contains the text, every double
// quote in it doubled.
std::string windows_search_filter(std::string_view trimmed_query);

// Files asked of each volume: offset + count, at most 256.
std::size_t index_files_per_root(std::uint64_t offset, std::uint64_t count);

// The last component of a path, or the whole path when it has none; a trailing separator does
// not hide the last component.
std::string index_entry_name(std::string_view path);

// What the volumes answered, as one page: sorted by the lower-cased path, then the path's bytes;
// a path equal to the one before it but for ASCII case is left out; then `offset` entries are
// skipped and at most `count` kept. With no volume answered and failures (each "root: reason"),
// the error lists them all.
Result<std::vector<FileSearchEntry>> merge_index_answers(std::vector<FileSearchEntry> entries, bool any_answered,
                                                         const std::vector<std::string>& failures,
                                                         std::uint64_t offset, std::uint64_t count);

}  // namespace vemra::file_search
