// One file query with a back end chosen by name ("auto", "everything", "windows-index"), with
// paging, cancellation and the fall-back from the locate database to the home-folder walk.
// The file-search provider and the plugin scripting interface both query through here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "providers/dynamic/file_search_entry.h"
#include "utils/result.h"

namespace vemra::file_search {

Result<std::vector<FileSearchEntry>> run_file_search(std::string_view query, std::uint64_t offset,
                                                     std::uint64_t count, std::string_view backend,
                                                     const FileSearchCancelCheck& cancel,
                                                     const BeforeWindowsSearch& before_windows_search);

// "everything", "everything-unavailable" or "windows-index" for a configured back-end name.
std::string effective_file_search_backend(std::string_view configured);

}  // namespace vemra::file_search
