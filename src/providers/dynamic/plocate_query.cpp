/*
 * Answers a file search by running plocate once and turning its NUL-separated paths into one
 * sorted page of entries. query_everything settles a stop request and empty requests first, then
 * has open_client check the program and the database, runs the program under a time and output
 * limit, and reads the output only after a normal exit. Every other ending becomes an error or a
 * stop, so partial output does not reach the caller. The only state kept between calls is the
 * program path cached by everything_executable_path.
 */
#include "providers/dynamic/plocate_query.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "utils/text.h"
#include "providers/dynamic/plocate_process_p.h"
#include "utils/utf8.h"

namespace vemra::file_search {

namespace {

// Only the program's path comes back; query_everything works out the database path again for the
// command line.
Result<std::string> open_client() {
  auto program = find_in_path("plocate");
  if (!program) return Error("plocate was not found on PATH");
  const std::filesystem::path database = plocate_database_path();
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file passes, while a folder or a missing
  // file is refused.
  if (::stat(database.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return Error("plocate database " + utf8_lossy(database.native()) + " does not exist");
  }
  return *program;
}

std::string first_line(std::string_view text) {
  return trim(text.substr(0, text.find('\n')));
}

}  // namespace

std::filesystem::path plocate_database_path() {
  const char* configured = std::getenv("VEMRA_PLOCATE_DB");
  // An empty variable counts as unset.
  if (configured != nullptr && *configured != '\0') return std::filesystem::path(configured);
  return std::filesystem::path(std::string(kSystemPlocateDatabase));
}

bool everything_available() { return open_client().ok(); }

std::optional<std::string> everything_executable_path() {
  // The first lookup is kept for the life of the process, even when it found nothing; open_client
  // searches PATH again on each call, so the two can differ.
  static std::once_flag once;
  static std::optional<std::string> located;
  std::call_once(once, [] { located = find_in_path("plocate"); });
  return located;
}

Result<std::vector<FileSearchEntry>> query_everything(std::string_view query, std::uint64_t offset,
                                                      std::uint64_t count, const FileSearchCancelCheck& cancel) {
  if (cancel) {
    if (auto stop = cancel()) return file_search_stopped(*stop);
  }
  // This comes before open_client, so an empty request succeeds even where plocate is not
  // installed.
  if (count == 0 || is_blank(query)) return std::vector<FileSearchEntry>{};
  auto program = open_client();
  if (!program.ok()) return Error("Everything IPC is unavailable", std::move(program).error());
  offset = std::min(offset, kMaxEverythingOffset);

  // Names only, any letter case, NUL-separated; "--" keeps a query that starts with "-" from
  // being read as an option. The query is one argument and reaches no shell. Blanks around it
  // are no part of any name pattern (the search syntax ignores them), so they go.
  const std::vector<std::string> argv = {*program, "--database", plocate_database_path().string(),
                                         "--basename", "--ignore-case", "--null", "--limit",
                                         std::to_string(kMaxPlocateMatches), "--", trim(query)};
  auto run = run_program_bounded(argv, kEverythingReplyDeadline, kMaxPlocateOutputBytes, cancel);
  if (!run.ok()) return Error("Everything IPC query failed", std::move(run).error());
  switch (run->end) {
    case ProgramRun::End::Cancelled:
      return file_search_stopped(*run->stop);
    case ProgramRun::End::TimedOut:
      return Error("Everything IPC query timed out");
    case ProgramRun::End::Signaled:
      return Error("Everything IPC query was cancelled");
    case ProgramRun::End::OutputTooLarge:
      return Error("Everything IPC query failed", Error("plocate printed more than the output limit"));
    case ProgramRun::End::Exited:
      break;
  }
  // Status 1 with nothing on the error stream is "no match".
  if (run->status != 0 && !(run->status == 1 && is_blank(run->errors))) {
    std::string reason = "plocate exited with status " + std::to_string(run->status);
    if (!is_blank(run->errors)) reason += ": " + utf8_lossy(first_line(run->errors));
    return Error("Everything IPC query failed", Error(std::move(reason)));
  }

  std::vector<FileSearchEntry> entries;
  std::string_view rest = run->output;
  // Each path must end in NUL: "/a/b\0/c" yields "/a/b" and drops "/c".
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    const std::string_view item = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (end == std::string_view::npos) break;  // a cut-off last item
    const auto slash = item.find_last_of('/');
    if (slash == std::string_view::npos || slash + 1 == item.size()) continue;  // no folder or no name
    entries.push_back({utf8_lossy(item.substr(slash + 1)), utf8_lossy(item)});
  }
  // Sorting must come before paging, or offset and count would cut plocate's own order instead of
  // the name order.
  sort_file_entries(entries, FileSortKey::Name);
  return file_entries_page(std::move(entries), offset, count);
}

}  // namespace vemra::file_search
