#include "utils/atomic_write.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "utils/errors.h"
#include "utils/utf8.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>

#include "utils/native_path.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vemra {

namespace fs = std::filesystem;

namespace {

// Whether group and other access survive the write.
enum class FileAccess { Kept, OwnerOnly };

std::atomic<std::uint64_t> g_temp_counter{1};

// A temporary name can be taken already when a crashed earlier run of the same process id left
// its file behind; the write then moves on to the next counter value instead of failing.
constexpr int kTempNameAttempts = 64;

unsigned long current_process_id() {
#if defined(_WIN32)
  return static_cast<unsigned long>(GetCurrentProcessId());
#else
  return static_cast<unsigned long>(getpid());
#endif
}

std::string file_name_text(const fs::path& p) {
#if defined(_WIN32)
  // An unpaired surrogate in the name must not make the write fail: it is replaced.
  return path_text(p.filename());
#else
  return utf8_lossy(p.filename().native());
#endif
}

bool has_parent_part(const fs::path& p) {
  // A bare root, or nothing at all, has no parent to write into.
  return !p.empty() && p.has_relative_path();
}

bool has_file_name_part(const fs::path& p) {
  if (!p.has_filename()) return false;
  const fs::path name = p.filename();
  return name != "." && name != "..";
}

#if defined(_WIN32)

Error last_error() { return Error::from_errno(static_cast<int>(GetLastError())); }

// The per-user profile folders' access lists already keep other users out, so `access` asks
// nothing more here.
Status write_through_temp(const fs::path& temp, const fs::path& target, std::string_view bytes, FileAccess,
                          bool& exists) {
  exists = false;
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    return Error::from_errno(static_cast<int>(code));
  }
  Status status;
  std::size_t done = 0;
  while (status.ok() && done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) status = last_error();
    done += written;
  }
  if (status.ok() && !FlushFileBuffers(h)) status = last_error();
  if (status.ok()) {
    // A concurrent write renaming over the same target holds it for a moment; that is a brief
    // sharing conflict, not a failure, so the rename is tried again a few times.
    for (int attempt = 0;; ++attempt) {
      if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) break;
      DWORD code = GetLastError();
      if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || attempt == 50) {
        status = Error::from_errno(static_cast<int>(code));
        break;
      }
      Sleep(2);
    }
  }
  CloseHandle(h);
  if (!status.ok()) DeleteFileW(temp.c_str());
  return status;
}

#else

void sync_folder(const fs::path& folder) {
  // Makes the rename itself durable. Some file systems refuse to sync a folder; the file is in
  // place either way, so that is not a failure of the write.
  int dfd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  fsync(dfd);
  close(dfd);
}

Status write_through_temp(const fs::path& temp, const fs::path& target, std::string_view bytes, FileAccess access,
                          bool& exists) {
  exists = false;
  const bool owner_only = access == FileAccess::OwnerOnly;
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0666);
  if (fd < 0) {
    exists = errno == EEXIST;
    return Error::from_errno(errno);
  }
  Status status;
  // Keep the permissions of the file being replaced, so a file the user restricted stays so.
  struct stat old {};
  if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & (owner_only ? 07700 : 07777));

  std::size_t done = 0;
  while (status.ok() && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      status = Error::from_errno(errno);
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  if (status.ok() && fsync(fd) != 0) status = Error::from_errno(errno);
  if (status.ok() && rename(temp.c_str(), target.c_str()) != 0) status = Error::from_errno(errno);
  close(fd);
  if (!status.ok()) unlink(temp.c_str());
  return status;
}

#endif

}  // namespace

std::uint64_t next_atomic_write_counter() { return g_temp_counter.fetch_add(1, std::memory_order_relaxed); }

fs::path atomic_write_temp_path(const fs::path& target, std::uint64_t counter) {
  std::string name = "." + file_name_text(target) + "." + std::to_string(current_process_id()) + "." +
                     std::to_string(counter) + ".tmp";
#if defined(_WIN32)
  return target.parent_path() / path_from_utf8(name);
#else
  return target.parent_path() / name;
#endif
}

namespace {

Status atomic_write(const fs::path& target, std::string_view bytes, FileAccess access) {
  if (!has_parent_part(target)) return errors::missing_parent();
  const fs::path parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return Error::from_errno(ec.value());
  }
  if (!has_file_name_part(target)) return errors::missing_filename();

  for (int attempt = 1;; ++attempt) {
    const fs::path temp = atomic_write_temp_path(target, next_atomic_write_counter());
    bool exists = false;
    Status status = write_through_temp(temp, target, bytes, access, exists);
    if (status.ok()) {
#if !defined(_WIN32)
      sync_folder(parent);
#endif
      return status;
    }
    if (!exists || attempt == kTempNameAttempts) return status;
  }
}

}  // namespace

namespace {

// The process id of a temporary name ".<name>.<pid>.<counter>.tmp" (decimal, no leading zeros).
std::optional<std::uint64_t> temp_name_process_id(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() < 1 + kSuffix.size() || name.front() != '.' || !name.ends_with(kSuffix)) return std::nullopt;
  name.remove_suffix(kSuffix.size());
  std::string_view numbers[2];
  for (std::string_view& number : numbers) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    number = name.substr(dot + 1);
    name = name.substr(0, dot);
    const bool digits = !number.empty() && number.size() <= 19 &&
                        std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || (number.size() > 1 && number.front() == '0')) return std::nullopt;
  }
  // What is left is "." and the target's name, which is never empty.
  if (name.size() < 2) return std::nullopt;
  std::uint64_t pid = 0;
  const auto [end, error] = std::from_chars(numbers[1].data(), numbers[1].data() + numbers[1].size(), pid);
  if (error != std::errc() || end != numbers[1].data() + numbers[1].size()) return std::nullopt;
  return pid;
}

bool process_runs(std::uint64_t pid) {
  if (pid == 0) return true;  // no process has it; keep the file rather than guess
#if defined(_WIN32)
  if (pid > 0xFFFFFFFFu) return false;
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
#else
  if (pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

}  // namespace

std::size_t remove_stale_atomic_write_temps(const fs::path& folder) {
  std::size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
#if defined(_WIN32)
    const std::string name = path_text(it->path().filename());
#else
    const std::string name = it->path().filename().native();
#endif
    const std::optional<std::uint64_t> pid = temp_name_process_id(name);
    if (!pid || *pid == current_process_id() || process_runs(*pid)) continue;
    std::error_code type_error;
    if (!it->is_regular_file(type_error) || it->is_symlink(type_error)) continue;
    std::error_code remove_error;
    if (fs::remove(it->path(), remove_error)) ++removed;
  }
  return removed;
}

Status atomic_write_file(const fs::path& target, std::string_view bytes) {
  return atomic_write(target, bytes, FileAccess::Kept);
}

Status atomic_write_private_file(const fs::path& target, std::string_view bytes) {
  return atomic_write(target, bytes, FileAccess::OwnerOnly);
}

}  // namespace vemra
