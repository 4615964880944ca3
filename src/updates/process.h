// Process services of the start-up and update paths: process ids as text, starting a program
// without waiting, waiting for a process that is not our child, and the private temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace vemra::updates {

// An unsigned 32-bit decimal number: an optional leading "+", then digits only, no overflow.
std::optional<std::uint32_t> parse_process_id(std::string_view text);

// Starts `program` with `args` (argv[1..]), inheriting environment, working folder and the
// standard streams, in a session of its own; does not wait. The error is the system's.
Status start_program(const std::filesystem::path& program, const std::vector<std::string>& args);

// Blocks until the process with this id has ended. An id that names no process returns at once.
void wait_for_process_exit(std::uint32_t pid);

// $XDG_RUNTIME_DIR, else a private 0700 folder of this user under $TMPDIR or /tmp; a folder
// there that is not ours alone is refused, since programs are started from it.
Result<std::filesystem::path> temporary_folder();

// The running program's own file.
Result<std::filesystem::path> running_executable();

}  // namespace vemra::updates
