// Launchable files of a folder tree as records: shortcuts (".lnk"), internet shortcuts
// (".url"), desktop entries (".desktop"), programs (".exe") and files of further extensions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/search_result.h"

namespace vemra::discovery {

// Walks depth first in listing order with an explicit stack; links to folders are not walked
// and no folder is walked twice. Appends to `records`; never fails.
void scan_app_directory(const std::filesystem::path& folder, std::vector<SearchResult>& records,
                        bool include_executables, std::string_view source_name,
                        const std::vector<std::string>& extensions);

}  // namespace vemra::discovery
