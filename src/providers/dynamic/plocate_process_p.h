// Running a small helper program (plocate) and collecting what it prints: an argument vector
// and posix_spawn, never a shell; bounded in time and output; stoppable by a cancellation check
// that is asked at least every 10 ms while the program runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/dynamic/file_search_entry.h"
#include "utils/result.h"

namespace vemra::file_search {

// The executable regular file `name` in the absolute folders of PATH, or none.
std::optional<std::string> find_in_path(std::string_view name);

struct ProgramRun {
  enum class End { Exited, Signaled, TimedOut, Cancelled, OutputTooLarge };
  End end = End::Exited;
  int status = 0;  // exit status, or the signal number when Signaled
  std::string output;
  std::string errors;  // the first 4 KiB of the error stream
  std::optional<FileSearchStop> stop;  // when Cancelled
};

// Starts argv[0] (an absolute path) with stdin on /dev/null, reads its output until it ends,
// `timeout` passes, `cancel` answers a stop or more than `max_output` bytes arrive. The
// program is killed in the last three cases and always reaped. Fails only when it cannot start.
Result<ProgramRun> run_program_bounded(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                                       std::size_t max_output,
                                       const FileSearchCancelCheck& cancel);

}  // namespace vemra::file_search
