#include "utils/bounded_read.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "utils/errors.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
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
  int fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return Error::from_errno(errno);
  struct _stat64 info {};
  const bool stated = _fstat64(fd, &info) == 0;
  const unsigned type = stated ? info.st_mode & _S_IFMT : 0;
  if (stated && type != _S_IFREG) {
    close_fd(fd);
    return errors::not_a_regular_file(type == _S_IFDIR ? "a folder" : "a device or pipe");
  }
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
#endif
  return read_to_end_limited(fd, limit);
}

}  // namespace vemra
