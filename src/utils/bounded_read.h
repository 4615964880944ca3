// Reads bounded by an explicit byte limit: input larger than the limit is an error, never a
// silent truncation.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "utils/result.h"

namespace vemra {

// Reads the open file descriptor to its end and closes it (always, also on failure). More
// than `limit` bytes fail with "input exceeds byte limit"; exactly `limit` bytes are accepted.
Result<std::string> read_to_end_limited(int fd, std::size_t limit);

// Opens `path` for reading and reads it with `read_to_end_limited`. Only a regular file (or a
// link to one) is read; a FIFO, device, socket or folder fails with "not a regular file (...)"
// at once, without waiting for a writer.
Result<std::string> read_file_limited(const std::filesystem::path& path, std::size_t limit);

}  // namespace vemra
