#include "updates/update_apply.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "updates/process.h"
#include "updates/sha256.h"

namespace vemra::updates {
namespace fs = std::filesystem;

namespace {

struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

bool same_file_unchanged(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Whether the staged file still holds the verified bytes: its digest is taken from the open file,
// and the path must still name that same file, unchanged while it was read.
bool staged_bytes_match(int fd, const fs::path& staged, std::string_view expected) {
  struct stat before {};
  if (fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) return false;
  Sha256 digest;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    digest.update(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  struct stat after {};
  struct stat named {};
  if (fstat(fd, &after) != 0 || lstat(staged.c_str(), &named) != 0) return false;
  if (!same_file_unchanged(before, after) || !same_file_unchanged(before, named)) return false;
  const std::string actual = digest.hex_digest();
  return actual.size() == expected.size() &&
         std::equal(actual.begin(), actual.end(), expected.begin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

// Gives the package the target's permission bits (a new target: rwxr-xr-x), flushes it, renames
// it over the target and flushes the folder, so the replacement survives a power cut.
Status replace_with_package(int fd, const fs::path& staged, const fs::path& target) {
  struct stat target_stat {};
  const mode_t mode = stat(target.c_str(), &target_stat) == 0 ? (target_stat.st_mode & 07777) : 0755;
  if (fchmod(fd, mode) != 0) return Error::from_errno(errno);
  if (fsync(fd) != 0) return Error::from_errno(errno);
  if (rename(staged.c_str(), target.c_str()) != 0) return Error::from_errno(errno);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return {};
}

}  // namespace

const ApplyUpdateTexts& application_apply_texts() {
  static const ApplyUpdateTexts t{"missing parent process ID for update",
                                  "missing update staging path",
                                  "missing Vemra executable path",
                                  "the verified update package is missing",
                                  "could not replace vemra with the verified update",
                                  false,
                                  "restart Vemra after updating",
                                  true,
                                  "missing update package SHA-256",
                                  "the update package changed after it was verified; Vemra was not replaced"};
  return t;
}

const ApplyUpdateTexts& launcher_apply_texts() {
  static const ApplyUpdateTexts t{"Missing Vemra process ID",
                                  "Missing update file",
                                  "Missing vemra path",
                                  "The verified update file is missing",
                                  "Could not replace vemra: ",
                                  true,
                                  "Could not restart Vemra: ",
                                  false,
                                  "Missing update SHA-256",
                                  "The update file changed after it was verified; vemra was not replaced"};
  return t;
}

Status apply_update(const std::vector<std::string>& args, const ApplyUpdateTexts& texts) {
  std::optional<std::uint32_t> pid;
  if (!args.empty()) pid = parse_process_id(args[0]);
  if (!pid) return Error(texts.missing_process_id);
  if (args.size() < 2) return Error(texts.missing_staged_file);
  if (args.size() < 3) return Error(texts.missing_target);
  if (args.size() < 4 || args[3].empty()) return Error(texts.missing_digest);
  const fs::path staged = args[1];
  const fs::path target = args[2];
  const std::string& expected_sha256 = args[3];

  wait_for_process_exit(*pid);

  std::error_code ec;
  if (!fs::is_regular_file(staged, ec)) return Error(texts.staged_file_missing);
  // The bytes moved are the bytes verified: a package rewritten since the download is refused.
  OpenFile package{open(staged.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (package.fd < 0) return Error(errno == ELOOP ? texts.staged_file_changed : texts.staged_file_missing);
  if (!staged_bytes_match(package.fd, staged, expected_sha256)) return Error(texts.staged_file_changed);
  if (Status moved = replace_with_package(package.fd, staged, target); !moved.ok()) {
    if (texts.replace_failed_with_system_error) return Error(texts.replace_failed + moved.error().message());
    return Error(texts.replace_failed);
  }
  if (Status started = start_program(target, {}); !started.ok()) {
    if (texts.restart_failed_as_context) return std::move(started).error().context(texts.restart_failed);
    return Error(texts.restart_failed + started.error().message());
  }
  return {};
}

}  // namespace vemra::updates
