// Whole-file replacement that a reader, or a crash, never sees half done: the bytes go to a
// temporary file beside the target, are flushed to the disk, and a replacing rename puts them in
// place. A failed write leaves the old file whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace vemra {

// Replaces `target` with `bytes`, creating missing parent folders. The temporary file is
// ".<file name>.<process id>.<counter>.tmp" in the target's folder and is removed on failure.
// The new file keeps the mode of the one it replaces (a new one gets the usual mode).
Status atomic_write_file(const std::filesystem::path& target, std::string_view bytes);
// The same for files that can hold secrets: group and other access are dropped as well.
Status atomic_write_private_file(const std::filesystem::path& target, std::string_view bytes);

// The temporary name for `target` with the given counter value (exposed for tests).
std::filesystem::path atomic_write_temp_path(const std::filesystem::path& target, std::uint64_t counter);

// Removes, directly in `folder`, the temporary files of atomic writes whose writing process no
// longer runs (a write cut short by a kill or a crash). Only names of the form above with a
// process id of no running process are touched, and only regular files. Answers how many went.
std::size_t remove_stale_atomic_write_temps(const std::filesystem::path& folder);

// Takes the next value of the process-wide temporary-name counter (starts at 1).
std::uint64_t next_atomic_write_counter();

}  // namespace vemra
