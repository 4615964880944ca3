#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "updates/update_apply_system_p.h"

namespace vemra::updates {
namespace fs = std::filesystem;

namespace {

constexpr const char* kCopyName = "package";

int fd(std::intptr_t held) { return static_cast<int>(held); }
void close_held(std::intptr_t& held) {
  if (held >= 0) close(fd(held));
  held = kNoHandle;
}

}  // namespace

StagedPackage::~StagedPackage() { close_held(file_); }

// A FIFO must not block the open.
std::optional<InstallFailure> StagedPackage::open_at(const fs::path& path) {
  close_held(file_);
  file_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file_ < 0) return errno == ELOOP ? changed() : missing();
  struct stat st {};
  if (fstat(fd(file_), &st) != 0 || !S_ISREG(st.st_mode)) return missing();
  size_ = static_cast<std::uint64_t>(st.st_size);
  return std::nullopt;
}

Result<std::size_t> StagedPackage::read_some(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd(file_), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Error::from_errno(errno);
  }
}

// A path that names another file by now keeps it.
void StagedPackage::remove_if_unchanged(const fs::path& path) const {
  struct stat opened {}, named {};
  if (fstat(fd(file_), &opened) == 0 && lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino) {
    unlink(path.c_str());
  }
}

// The private folder is a 0700 one; the copy and the final rename are named relative to the
// folders' descriptors.
OwnCopy::~OwnCopy() {
  close_held(file_);
  if (private_folder_ >= 0) {
    if (!installed_) unlinkat(fd(private_folder_), kCopyName, 0);
    close_held(private_folder_);
  }
  if (!private_name_.empty()) unlinkat(fd(target_folder_), private_name_.c_str(), AT_REMOVEDIR);
  close_held(target_folder_);
}

Status OwnCopy::create_beside(const fs::path& target) {
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  target_folder_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (target_folder_ < 0) return Error::from_errno(errno);
  // A name someone else took is simply skipped; the folder is made by us or not at all.
  for (int attempt = 0; private_name_.empty(); ++attempt) {
    std::string name = unique_name(kPrivateFolderPrefix);
    if (mkdirat(fd(target_folder_), name.c_str(), 0700) == 0) {
      private_name_ = std::move(name);
    } else if (errno != EEXIST || attempt == 16) {
      return Error::from_errno(errno);
    }
  }
  private_folder_ = openat(fd(target_folder_), private_name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (private_folder_ < 0) return Error::from_errno(errno);
  struct stat st {};
  if (fstat(fd(private_folder_), &st) != 0) return Error::from_errno(errno);
  if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) return Error("the update's private folder is not private");
  file_ = openat(fd(private_folder_), kCopyName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file_ < 0) return Error::from_errno(errno);
  return {};
}

Status OwnCopy::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd(file_), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::from_errno(errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Gives the copy the target's permission bits (a new target: rwxr-xr-x), flushes it, renames it
// over the target and flushes the folder, so the replacement survives a power cut.
Status OwnCopy::install_over(const fs::path& target) {
  const fs::path name = target.filename();
  if (name.empty()) return Error::from_errno(EISDIR);
  struct stat target_stat {};
  const mode_t mode =
      fstatat(fd(target_folder_), name.c_str(), &target_stat, 0) == 0 ? (target_stat.st_mode & 07777) : 0755;
  if (fchmod(fd(file_), mode) != 0) return Error::from_errno(errno);
  if (fsync(fd(file_)) != 0) return Error::from_errno(errno);
  if (renameat(fd(private_folder_), kCopyName, fd(target_folder_), name.c_str()) != 0) return Error::from_errno(errno);
  installed_ = true;
  fsync(fd(target_folder_));
  return {};
}

}  // namespace vemra::updates
