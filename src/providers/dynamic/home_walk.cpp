/*
 * Walks folder trees depth-first and gathers regular files whose name contains the query, ignoring
 * case. query_windows_search_index supplies the home folder as the only root; query_home_walk
 * lower-cases the query, hands each root to walk_root with one shared budget, and lets
 * merge_index_answers sort the finds and cut the page. Running out of entries or time ends a walk
 * with what it has found so far, not with an error. Only a root that cannot be opened counts as a
 * failure, and a cancellation ends the whole query.
 */
#include "providers/dynamic/home_walk_p.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>

#include "utils/text.h"
#include "utils/unicode.h"
#include "utils/utf8.h"

namespace vemra::file_search {

namespace fs = std::filesystem;

namespace {

// Every this many entries the walk asks the cancellation check and the clock.
constexpr std::size_t kCheckEvery = 256;

struct WalkBudget {
  std::size_t entries_left = kMaxWalkEntries;
  std::chrono::steady_clock::time_point deadline;
};

// Hidden entries (dot names) are left out, as a search index leaves them out; links are not
// followed, so the walk never leaves the tree or loops.
Status walk_root(const fs::path& root, const std::string& needle, std::size_t want, WalkBudget& budget,
                 const FileSearchCancelCheck& cancel, std::vector<FileSearchEntry>& found) {
  // Opening the root once up front separates a root that cannot be read, which is an error, from a
  // folder further down, which the loop passes over.
  std::error_code ec;
  fs::directory_iterator first(root, ec);
  if (ec) return Error(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  struct Folder {
    fs::path path;
    int depth;
  };
  std::vector<Folder> pending{{root, 0}};
  std::size_t seen = 0;
  // A `want` of 0 never enters the loop, so the root is only tested for being readable.
  while (!pending.empty() && found.size() < want) {
    Folder folder = std::move(pending.back());
    pending.pop_back();
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder.path, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      entries.push_back(*it);
    }
    // A folder that could not be opened or read to its end contributes the entries read so far;
    // the error must not carry over to the next folder.
    ec.clear();
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    std::vector<Folder> below;
    for (const fs::directory_entry& entry : entries) {
      // An exhausted budget reports success, so the caller still counts this root as answered and
      // keeps its partial finds.
      if (budget.entries_left == 0) return ok_status();
      --budget.entries_left;
      if (++seen % kCheckEvery == 0) {
        if (cancel) {
          if (auto stop = cancel()) return file_search_stopped(*stop);
        }
        if (std::chrono::steady_clock::now() >= budget.deadline) return ok_status();
      }
      const std::string name = utf8_lossy(entry.path().filename().native());
      if (name.empty() || name.front() == '.') continue;
      std::error_code type_ec;
      // symlink_status describes the link itself, so a link is neither a directory nor a regular
      // file below and is not reported either.
      const auto status = entry.symlink_status(type_ec);
      if (type_ec) continue;
      if (fs::is_directory(status)) {
        // The root has depth 0, so folders at depth 32 are still read but their subfolders are not
        // queued.
        if (folder.depth + 1 <= kMaxWalkDepth) below.push_back({entry.path(), folder.depth + 1});
      } else if (fs::is_regular_file(status)) {
        // The needle must arrive already lower-cased. Only file names are compared; a folder whose
        // name matches is just walked.
        if (unicode_lower(name).find(needle) != std::string::npos) {
          found.push_back({name, utf8_lossy(entry.path().native())});
          if (found.size() >= want) return ok_status();
        }
      }
    }
    // Sorted names: the folder that sorts first is walked first.
    for (auto it = below.rbegin(); it != below.rend(); ++it) pending.push_back(std::move(*it));
  }
  return ok_status();
}

}  // namespace

std::vector<fs::path> local_volume_roots() {
  // With no absolute HOME there are no roots, and the query then ends as an empty page, not as an
  // error.
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return {fs::path(home)};
}

Result<std::vector<FileSearchEntry>> query_windows_search_index(std::string_view query, std::uint64_t offset,
                                                                std::uint64_t count,
                                                                const FileSearchCancelCheck& cancel) {
  return query_home_walk(local_volume_roots(), query, offset, count, cancel);
}

Result<std::vector<FileSearchEntry>> query_home_walk(const std::vector<fs::path>& roots, std::string_view query,
                                                     std::uint64_t offset, std::uint64_t count,
                                                     const FileSearchCancelCheck& cancel) {
  const std::string trimmed = trim(query);
  if (trimmed.empty() || offset > kMaxIndexOffset) return std::vector<FileSearchEntry>{};
  if (cancel) {
    if (auto stop = cancel()) return file_search_stopped(*stop);
  }
  const std::string needle = unicode_lower(trimmed);
  const std::size_t want = index_files_per_root(offset, count);
  // One budget serves all the roots: if the first uses 150000 entries, 50000 are left for the
  // rest, and the deadline does not restart.
  WalkBudget budget{kMaxWalkEntries, std::chrono::steady_clock::now() + kMaxWalkTime};

  std::vector<FileSearchEntry> all;
  std::vector<std::string> failures;
  bool answered = false;
  for (const fs::path& root : roots) {
    std::vector<FileSearchEntry> found;
    const Status walked = walk_root(root, needle, want, budget, cancel, found);
    // Asked before the walk's status is looked at, because a stopped walk also returns an error
    // and would otherwise be listed as that root's failure.
    if (cancel) {
      if (auto stop = cancel()) return file_search_stopped(*stop);
    }
    if (!walked.ok()) {
      failures.push_back(utf8_lossy(root.native()) + ": " + walked.error().chain());
      continue;
    }
    answered = true;
    for (auto& e : found) all.push_back(std::move(e));
  }
  return merge_index_answers(std::move(all), answered, failures, offset, count);
}

}  // namespace vemra::file_search
