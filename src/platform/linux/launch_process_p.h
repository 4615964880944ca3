// Starting programs with an argument vector (posix_spawn, never a shell).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace vemra::platform::linux_desktop {

// The program file for a name: a name with "/" must be an absolute path; a bare name is looked
// up in the absolute folders of PATH only (an empty or relative entry would mean the current
// folder). Nothing when no executable regular file is found.
std::optional<std::string> find_program_in_path(std::string_view name);

struct SpawnOptions {
  std::optional<std::string> working_directory;
  // Wait this long for the program to end and report a non-zero exit: for helpers such as
  // xdg-open and pkexec, which end quickly and say by their status whether they succeeded.
  std::optional<std::chrono::milliseconds> wait_for_exit;
};

// Starts argv[0] (an absolute path) in a session of its own with stdin on /dev/null and no
// inherited descriptors beyond stdout and stderr. Returns once the program image is running or
// the exec failed ("could not start <program>: <error> (os error N)"). Children are reaped.
Status spawn_program(const std::vector<std::string>& argv, const SpawnOptions& options);

}  // namespace vemra::platform::linux_desktop
