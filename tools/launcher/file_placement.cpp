#include "launcher/file_placement.h"

#include <string>
#include <system_error>

#include "launcher/launcher_system.h"
#include "updates/process.h"
#include "utils/bounded_read.h"

namespace vemra::launcher {
namespace fs = std::filesystem;

namespace {

bool holds(const fs::path& path, std::string_view data) {
  auto present = read_file_limited(path, data.size());
  return present.ok() && *present == data;
}

}  // namespace

std::optional<PlacementFailure> place_file(const fs::path& path, const fs::path& temp, std::string_view data,
                                           bool runnable) {
  if (Status written = write_whole_file(temp, data); !written.ok()) {
    return PlacementFailure{false, std::move(written).error()};
  }
  if (runnable) make_runnable(temp);
  Status moved = rename_file(temp, path);
  if (moved.ok()) return std::nullopt;
  if (holds(path, data)) {
    std::error_code ec;
    fs::remove(temp, ec);
    return std::nullopt;
  }
  return PlacementFailure{true, std::move(moved).error()};
}

fs::path temporary_beside(const fs::path& path) {
  fs::path temp = path;
  temp += "." + std::to_string(updates::current_process_id()) + ".tmp";
  return temp;
}

}  // namespace vemra::launcher
