/*
 * Holds the parts of an index query that do not depend on how the files are found: the filter
 * text, the number of files to ask of each root, the name shown for a path, and the merge of the
 * answers into one page. A back end first calls index_files_per_root to size its search and, once
 * the roots are done, passes everything to merge_index_answers.
 */
#include "providers/dynamic/index_query.h"

#include <algorithm>

#include "utils/text.h"

namespace vemra::file_search {

std::string windows_search_filter(std::string_view trimmed_query) {
  std::string filter = "System.FileName:~=\"";
  for (char c : trimmed_query) {
    if (c == '"') filter += '"';
    filter += c;
  }
  filter += '"';
  return filter;
}

std::size_t index_files_per_root(std::uint64_t offset, std::uint64_t count) {
  // Subtracting from the limit avoids overflow in offset + count: 20 and 50 give 70, while 255 and
  // 10 give 256, since 10 is at least 256 - 255.
  if (offset >= kMaxIndexFilesPerRoot || count >= kMaxIndexFilesPerRoot - offset) return kMaxIndexFilesPerRoot;
  return static_cast<std::size_t>(offset + count);
}

std::string index_entry_name(std::string_view path) {
  // "/home/a/" gives "a". "C:\" shrinks to "C:" with no separator left, so the whole path is
  // returned.
  std::string_view rest = path;
  while (!rest.empty() && (rest.back() == '\\' || rest.back() == '/')) rest.remove_suffix(1);
  const auto separator = rest.find_last_of("\\/");
  std::string_view name = separator == std::string_view::npos ? rest : rest.substr(separator + 1);
  // A bare root ("C:\", "/") has no last component of its own.
  if (name.empty() || (name.size() == 2 && name[1] == ':' && separator == std::string_view::npos)) {
    return std::string(path);
  }
  return std::string(name);
}

Result<std::vector<FileSearchEntry>> merge_index_answers(std::vector<FileSearchEntry> entries, bool any_answered,
                                                         const std::vector<std::string>& failures,
                                                         std::uint64_t offset, std::uint64_t count) {
  // Failures are reported only when no root answered; one answer is enough to drop them. No roots
  // at all gives an empty page.
  if (!any_answered && !failures.empty()) {
    std::string joined;
    for (const std::string& f : failures) {
      if (!joined.empty()) joined += "; ";
      joined += f;
    }
    return Error("Windows Search could not query any local volume: " + joined);
  }
  // Sorting has to come first, as the loop below compares each path only with the last one kept.
  sort_file_entries(entries, FileSortKey::Path);
  std::vector<FileSearchEntry> unique;
  for (auto& e : entries) {
    if (!unique.empty() && equals_ignore_ascii_case(unique.back().path, e.path)) continue;
    unique.push_back(std::move(e));
  }
  return file_entries_page(std::move(unique), offset, count);
}

}  // namespace vemra::file_search
