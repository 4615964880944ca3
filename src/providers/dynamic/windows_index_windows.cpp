// The "windows-index" back end on Windows. The volumes come from GetLogicalDrives and
// GetDriveTypeW. The index itself is asked through the Windows Runtime storage query classes,
// whose declarations the mingw-w64 headers do not carry: this build stops where the query
// options would be created, with that step's error.
#include <windows.h>

#include "providers/dynamic/index_query.h"
#include "utils/text.h"

namespace vemra::file_search {

std::vector<std::filesystem::path> local_volume_roots() {
  std::vector<std::filesystem::path> roots;
  const DWORD drives = GetLogicalDrives();
  for (int bit = 0; bit < 26; ++bit) {
    if ((drives & (DWORD{1} << bit)) == 0) continue;
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + bit), L':', L'\\', L'\0'};
    const UINT type = GetDriveTypeW(root);
    if (type == DRIVE_FIXED || (type == DRIVE_REMOVABLE && bit >= 2)) roots.emplace_back(root);
  }
  return roots;
}

Result<std::vector<FileSearchEntry>> query_windows_search_index(std::string_view query, std::uint64_t offset,
                                                                std::uint64_t /*count*/,
                                                                const FileSearchCancelCheck& cancel) {
  const std::string trimmed = trim(query);
  if (trimmed.empty() || offset > kMaxIndexOffset) return std::vector<FileSearchEntry>{};
  if (cancel) {
    if (auto stop = cancel()) return file_search_stopped(*stop);
  }
  return Error("create Windows Search query",
               Error("the Windows Runtime storage query classes are not part of this build"));
}

}  // namespace vemra::file_search
