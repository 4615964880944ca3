#include "providers/dynamic/file_search_backend.h"

#include "utils/text.h"
#include "providers/dynamic/index_query.h"
#include "providers/dynamic/everything_query.h"

namespace vemra::file_search {

Result<std::vector<FileSearchEntry>> run_file_search(std::string_view query, std::uint64_t offset,
                                                     std::uint64_t count, std::string_view backend,
                                                     const FileSearchCancelCheck& cancel,
                                                     const BeforeWindowsSearch& before_windows_search) {
  if (cancel) {
    if (auto stop = cancel()) return file_search_stopped(*stop);
  }
  if (count == 0 || is_blank(query)) return std::vector<FileSearchEntry>{};
  const auto index_search = [&]() {
    if (before_windows_search) before_windows_search();
    return query_windows_search_index(query, offset, count, cancel);
  };
  if (backend == "windows-index") return index_search();
  if (backend == "everything") {
    if (!everything_available()) return std::vector<FileSearchEntry>{};
    return query_everything(query, offset, count, cancel);
  }
  auto everything = query_everything(query, offset, count, cancel);
  if (everything.ok()) return everything;
  if (cancel && cancel()) return everything;
  return index_search();
}

std::string effective_file_search_backend(std::string_view configured) {
  const bool available = everything_available();
  if (configured == "windows-index") return "windows-index";
  if (configured == "everything") return available ? "everything" : "everything-unavailable";
  return available ? "everything" : "windows-index";
}

}  // namespace vemra::file_search
