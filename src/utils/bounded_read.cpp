#include "utils/bounded_read.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "utils/errors.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vemra {

namespace {
#if defined(_WIN32)
long long read_some(int fd, char* buf, std::size_t n) {
  return _read(fd, buf, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}
void close_fd(int fd) { _close(fd); }
#else
long long read_some(int fd, char* buf, std::size_t n) { return read(fd, buf, n); }
void close_fd(int fd) { close(fd); }
#endif
}  // namespace

Result<std::string> read_to_end_limited(int fd, std::size_t limit) {
  // One byte past the limit tells an oversized input from one that is exactly the limit.
  const std::size_t cap = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
  std::string out;
  char buf[64 * 1024];
  int failure = 0;
  while (out.size() < cap) {
    std::size_t want = std::min(sizeof buf, cap - out.size());
    long long n = read_some(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close_fd(fd);
  if (failure != 0) return Error::from_errno(failure);
  if (out.size() > limit) return errors::input_exceeds_byte_limit();
  return out;
}

Result<std::string> read_file_limited(const std::filesystem::path& path, std::size_t limit) {
#if defined(_WIN32)
  // Shares read, write and delete: a writer can still replace the file by a rename. Folders open
  // too (backup semantics), so that they are reported as what they are.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME;
    return Error::from_errno(missing ? ENOENT : code == ERROR_ACCESS_DENIED ? EACCES : EIO);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool disk = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info);
  if (!disk || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(h);
    return errors::not_a_regular_file(disk ? "a folder" : "a device or pipe");
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return Error::from_errno(EMFILE);
  }
  return read_to_end_limited(fd, limit);
#else
  // Not blocking: opening a FIFO for reading would otherwise wait for a writer for ever.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Error::from_errno(errno);
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int code = errno;
    close_fd(fd);
    return Error::from_errno(code);
  }
  if (!S_ISREG(info.st_mode)) {
    close_fd(fd);
    return errors::not_a_regular_file(S_ISDIR(info.st_mode)    ? "a folder"
                                      : S_ISFIFO(info.st_mode) ? "a FIFO"
                                      : S_ISSOCK(info.st_mode) ? "a socket"
                                                               : "a device");
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return read_to_end_limited(fd, limit);
#endif
}

}  // namespace vemra
