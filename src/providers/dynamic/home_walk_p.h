// The "windows-index" file-search back end on this system: a bounded walk of the home folder
// for files whose name contains the query, one sorted page at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "providers/dynamic/index_query.h"

namespace vemra::file_search {

// What one walk may cost: entries looked at, folder depth and time.
inline constexpr std::size_t kMaxWalkEntries = 200000;
inline constexpr int kMaxWalkDepth = 32;
inline constexpr std::chrono::milliseconds kMaxWalkTime{3000};

// The walk over the given roots (local_volume_roots() is the home folder, when HOME is an
// absolute path).
Result<std::vector<FileSearchEntry>> query_home_walk(const std::vector<std::filesystem::path>& roots,
                                                     std::string_view query, std::uint64_t offset, std::uint64_t count,
                                                     const FileSearchCancelCheck& cancel);

}  // namespace vemra::file_search
