// Files the launcher writes where another launcher, or the application it started, may be
// reading or writing the same file at the same moment: launchers started together unpack into
// one runtime folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "utils/result.h"

namespace vemra::launcher {

struct PlacementFailure {
  bool moving = false;  // the temporary file was written; moving it into place failed
  Error error;          // the system's
};

// Writes `data` to `temp` and moves it over `path`, so that readers see the old file or the
// new one whole and no launcher holds `path` open for writing. A refused move is success when
// `path` already holds `data` (a launcher started at the same moment put it there, and its
// application may be running it); the temporary file is then removed. `runnable` marks the
// temporary file as a program before the move.
std::optional<PlacementFailure> place_file(const std::filesystem::path& path, const std::filesystem::path& temp,
                                           std::string_view data, bool runnable);

// "<name>.<pid>.tmp" beside `path`: the process ID keeps two launchers' files apart.
std::filesystem::path temporary_beside(const std::filesystem::path& path);

}  // namespace vemra::launcher
