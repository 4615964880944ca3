// The single-instance guard as a lock file (the Windows mutex is in platform/windows).
#if !defined(_WIN32)

#include "platform/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemra {
namespace {

constexpr const char* kLockName = "Vemra.SingleInstance.lock";

// $XDG_RUNTIME_DIR, else a folder of our own under the temporary folder. A folder there that
// another user made, or that others can write, is refused: the guard would be theirs to hold.
Result<std::filesystem::path> lock_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && std::filesystem::path(runtime).is_absolute()) return std::filesystem::path(runtime);
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path base = tmp != nullptr && std::filesystem::path(tmp).is_absolute() ? tmp : "/tmp";
  const std::filesystem::path folder = base / ("vemra-" + std::to_string(getuid()));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Error::from_errno("create the single-instance lock folder", errno);
  }
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) return Error::from_errno("create the single-instance lock folder", errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    return Error("the single-instance lock folder " + folder.string() + " is not private");
  }
  return folder;
}

}  // namespace

void SingleInstance::release() {
  if (!held_) return;
  close(static_cast<int>(handle_));  // closing drops the lock
  held_ = false;
}

Result<std::optional<SingleInstance>> acquire_single_instance() {
  VEMRA_TRY_ASSIGN(std::filesystem::path folder, lock_folder());
  const std::filesystem::path path = folder / kLockName;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Error::from_errno("open the single-instance lock file", errno);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int code = errno;
    close(fd);
    if (code == EWOULDBLOCK) return std::optional<SingleInstance>();
    return Error::from_errno("lock the single-instance lock file", code);
  }
  return std::optional<SingleInstance>(SingleInstance(fd));
}

}  // namespace vemra

#endif
