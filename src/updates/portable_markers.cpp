/*
 * Writes a marker file in one go, in binary mode so that the bytes land unchanged on every system.
 */
#include "updates/portable_markers_p.h"

#include <cerrno>
#include <fstream>

namespace vemra::startup {

namespace fs = std::filesystem;

Status write_marker(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return Error::from_errno(errno != 0 ? errno : EIO);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing flushes the buffer, so a full disk can still show up in the check below.
  out.close();
  if (!out) return Error::from_errno(errno != 0 ? errno : EIO);
  return {};
}

}  // namespace vemra::startup
