// The "everything" file-search back end on this system: plocate's database, asked through the
// plocate program with the query as one argument. Available when the program is on PATH and its
// database exists ($VEMRA_PLOCATE_DB, else plocate's system database). The program found on
// PATH stands for the service's program.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "providers/dynamic/everything_query.h"

namespace vemra::file_search {

// plocate has no offset: this many matches are sorted by name and paged.
inline constexpr std::size_t kMaxPlocateMatches = 10000;
inline constexpr std::size_t kMaxPlocateOutputBytes = 16 * 1024 * 1024;
// Where plocate keeps the database that `updatedb` writes.
inline constexpr std::string_view kSystemPlocateDatabase = "/var/lib/plocate/plocate.db";

std::filesystem::path plocate_database_path();

}  // namespace vemra::file_search
