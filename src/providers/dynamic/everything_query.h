// The "everything" file-search back end as the dispatch and the plugin interface ask it. On
// Windows it is Everything's window-message interface (everything_ipc_windows.cpp); here it is
// plocate's database (plocate_query.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/dynamic/file_search_entry.h"
#include "utils/result.h"

namespace vemra::file_search {

inline constexpr std::chrono::milliseconds kEverythingReplyDeadline{3000};
inline constexpr std::uint64_t kMaxEverythingOffset = 4294967295ULL;

// True when a client of the service can be opened now.
bool everything_available();

// Up to `count` hits from `offset` on, in the service's order (by name).
Result<std::vector<FileSearchEntry>> query_everything(std::string_view query, std::uint64_t offset,
                                                      std::uint64_t count, const FileSearchCancelCheck& cancel);

// The service's program, located at the first call and kept for the life of the process.
std::optional<std::string> everything_executable_path();

}  // namespace vemra::file_search
