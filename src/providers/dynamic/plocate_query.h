// The "everything" file-search back end on this system: plocate's database, asked through the
// plocate program with the query as one argument. Available when the program is on PATH and its
// database exists ($VEMRA_PLOCATE_DB, else plocate's system database).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/dynamic/file_search_entry.h"
#include "utils/result.h"

namespace vemra::file_search {

inline constexpr std::chrono::milliseconds kEverythingReplyDeadline{3000};
inline constexpr std::uint64_t kMaxEverythingOffset = 4294967295ULL;
// plocate has no offset: this many matches are sorted by name and paged.
inline constexpr std::size_t kMaxPlocateMatches = 10000;
inline constexpr std::size_t kMaxPlocateOutputBytes = 16 * 1024 * 1024;
// Where plocate keeps the database that `updatedb` writes.
inline constexpr std::string_view kSystemPlocateDatabase = "/var/lib/plocate/plocate.db";

std::filesystem::path plocate_database_path();

// True when plocate and its database are there now.
bool everything_available();

// Up to `count` hits from `offset` on, sorted by name (case folded), then by path.
Result<std::vector<FileSearchEntry>> query_everything(std::string_view query, std::uint64_t offset,
                                                      std::uint64_t count, const FileSearchCancelCheck& cancel);

// The plocate program found on PATH at the first call (kept for the life of the process).
std::optional<std::string> everything_executable_path();

}  // namespace vemra::file_search
