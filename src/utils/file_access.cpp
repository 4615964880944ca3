/*
 * Looks up, resolves, opens, creates and lists files, with a Win32 and a POSIX body for each
 * platform function, chosen at compile time. weakly_resolved_path and is_below_folder are common
 * to both; the first climbs with file_facts and finishes with resolved_path. System failures
 * become errno codes inside an Error on either platform, while file_facts and list_folder give an
 * empty optional for a missing path. open_for_reading opens first and then questions the open
 * file, and the OpenedFile it returns owns the descriptor until it is destroyed or read_limited
 * passes it on.
 */
#include "utils/file_access.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "utils/bounded_read.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <climits>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vemra {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)

// The C library's code for a Win32 error, so that callers test one set of codes everywhere.
int errno_of(DWORD code) {
  // A code without a case becomes EIO, and several codes share one result. Whoever needs the exact
  // Win32 code, as is_missing does, must test it before this mapping.
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

Error win32_error(DWORD code) { return Error::from_errno(errno_of(code)); }
Error last_error() { return win32_error(GetLastError()); }

bool is_missing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
         code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME || code == ERROR_INVALID_DRIVE;
}

// Sole owner of a Win32 handle. INVALID_HANDLE_VALUE, which CreateFileW returns on failure, is the
// empty state. The type can be neither copied nor moved; open_handle can return one because the
// result is built directly in the caller's variable.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  // Leaves the empty state behind, so the destructor does not close what the caller now owns.
  HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE h_;
};

// Links and junctions are followed; folders open too (backup semantics). Readers share
// everything, so a writer can still replace the file by a rename.
Handle open_handle(const fs::path& path, DWORD access) {
  return Handle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

Result<FileFacts> facts_of(HANDLE h) {
  // Pipes and character devices ("NUL", "CON") are no files to read.
  if (GetFileType(h) != FILE_TYPE_DISK) return FileFacts{FileKind::Other, 0};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return last_error();
  // The size comes in two 32-bit halves: high 1 and low 5 give 4294967296 + 5 = 4294967301.
  // Without the cast before the shift the high half would be lost.
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileFacts{FileKind::Folder, size};
  return FileFacts{FileKind::Regular, size};
}

Result<fs::path> final_path_of(HANDLE h) {
  std::wstring buffer(512, L'\0');
  // On success n leaves out the terminating zero, for a short buffer it counts it. A path of 599
  // characters first gives n = 600, the buffer grows to 601, and the second call returns 599, to
  // which the buffer is cut.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return last_error();
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.assign(n + 1, L'\0');  // too small: n is the size needed
  }
  // "\\?\C:\x" is "C:\x"; "\\?\UNC\server\share\x" is "\\server\share\x".
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
  constexpr std::wstring_view kLong = L"\\\\?\\";
  // The UNC prefix must be tested first, since it also begins with the shorter one; the other
  // order would turn a share into "UNC\server\share\x".
  if (buffer.starts_with(kUnc)) return fs::path(L"\\\\" + buffer.substr(kUnc.size()));
  if (buffer.starts_with(kLong)) return fs::path(buffer.substr(kLong.size()));
  return fs::path(buffer);
}

#else

// ENOTDIR means that a part on the way is no folder, so nothing can exist below it.
bool is_missing(int code) { return code == ENOENT || code == ENOTDIR; }

FileFacts facts_of(const struct stat& st) {
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (S_ISREG(st.st_mode)) return FileFacts{FileKind::Regular, size};
  if (S_ISDIR(st.st_mode)) return FileFacts{FileKind::Folder, size};
  return FileFacts{FileKind::Other, size};
}

// Every part of the path must exist, otherwise realpath fails. PATH_MAX is the buffer size
// realpath demands of its caller.
Result<fs::path> real_path(const char* path) {
  char resolved[PATH_MAX];
  if (::realpath(path, resolved) == nullptr) return Error::from_errno(errno);
  return fs::path(resolved);
}

#endif

}  // namespace

// The source is left with -1, so its destructor closes nothing and the descriptor has one owner.
OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), facts_(other.facts_), resolved_(std::move(other.resolved_)) {}

OpenedFile::~OpenedFile() {
  if (fd_ < 0) return;
#if defined(_WIN32)
  // This also closes the Win32 handle beneath the descriptor, which is why open_for_reading
  // releases its Handle.
  _close(fd_);
#else
  ::close(fd_);
#endif
}

// The descriptor is given up before the read. The destructor would otherwise close the same number
// again, which may by then belong to another file.
Result<std::string> OpenedFile::read_limited(std::size_t limit) && {
  return read_to_end_limited(std::exchange(fd_, -1), limit);
}

// Moves names from the end of existing to the front of rest until existing is found. For
// "/srv/a/b/c" with only "/srv/a" present, rest becomes "c", then "b/c", and is appended to the
// resolved "/srv/a".
Result<fs::path> weakly_resolved_path(const fs::path& path) {
  fs::path existing = path;
  fs::path rest;
  while (true) {
    auto facts = file_facts(existing);
    if (!facts.ok()) return std::move(facts).error();
    if (*facts) break;
    // A root is its own parent, so without this stop the loop would never end. An empty path also
    // ends here.
    if (!existing.has_relative_path() || existing == ".") return Error::from_errno(ENOENT);
    rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = existing.parent_path();
    // A bare name such as "x" has an empty parent, which the system cannot look up; "." stands for
    // the current folder.
    if (existing.empty()) existing = ".";
  }
  VEMRA_TRY_ASSIGN(fs::path resolved, resolved_path(existing));
  // Appending an empty rest would add a trailing separator.
  if (rest.empty()) return resolved;
  return (resolved / rest).lexically_normal();
}

// Compares whole path parts as text, without touching the disk, hence the need for resolved input.
// Against "/a", "/a/b" gives "b" (below), "/a" gives "." and "/ab" gives "../ab" (both not below).
// Paths with different roots give an empty result, also not below.
bool is_below_folder(const fs::path& path, const fs::path& folder) {
  const fs::path inside = path.lexically_relative(folder);
  return !inside.empty() && *inside.begin() != ".." && *inside.begin() != ".";
}

#if defined(_WIN32)

// The attributes are those of the link, not of its target. A path that cannot be queried counts as
// no link.
bool is_link(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

Result<std::optional<FileFacts>> file_facts(const fs::path& path) {
  Handle h = open_handle(path, FILE_READ_ATTRIBUTES);
  if (!h.valid()) {
    const DWORD code = GetLastError();
    if (is_missing(code)) return std::optional<FileFacts>();
    return win32_error(code);
  }
  VEMRA_TRY_ASSIGN(FileFacts facts, facts_of(h.get()));
  return std::optional<FileFacts>(facts);
}

Result<fs::path> resolved_path(const fs::path& path) {
  Handle h = open_handle(path, FILE_READ_ATTRIBUTES);
  if (!h.valid()) return last_error();
  return final_path_of(h.get());
}

Result<OpenedFile> open_for_reading(const fs::path& path) {
  Handle h = open_handle(path, GENERIC_READ);
  if (!h.valid()) return last_error();
  VEMRA_TRY_ASSIGN(FileFacts facts, facts_of(h.get()));
  fs::path resolved;
  // Pipes and devices are not asked for a final path; resolved() stays empty for them.
  if (facts.kind != FileKind::Other) {
    VEMRA_TRY_ASSIGN(resolved, final_path_of(h.get()));
  }
  // _O_BINARY keeps the C library from translating line ends or stopping at Ctrl-Z. If this call
  // fails, h still owns the handle and closes it.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h.get()), _O_RDONLY | _O_BINARY);
  if (fd < 0) return Error::from_errno(errno);
  h.release();  // the descriptor owns it now
  return OpenedFile(fd, facts, std::move(resolved));
}

Result<bool> create_new_file(const fs::path& path, std::string_view bytes) {
  // CREATE_NEW fails on any entry of the name; the reparse-point flag keeps a link from being
  // followed even so.
  Handle h(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  // Any failure to create, a missing folder included, is false and not an error.
  if (!h.valid()) return false;
  Status status;
  std::size_t done = 0;
  while (status.ok() && done < bytes.size()) {
    // WriteFile takes a 32-bit count, so the bytes go out in pieces of at most 1 GiB: 2.5 GiB
    // takes pieces of 1, 1 and 0.5.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h.get(), bytes.data() + done, chunk, &written, nullptr)) status = last_error();
    done += written;
  }
  // Closed before the deletion below. A failure here counts too, but an earlier write error is
  // kept.
  if (!CloseHandle(h.release()) && status.ok()) status = last_error();
  if (!status.ok()) {
    DeleteFileW(path.c_str());
    return std::move(status).error();
  }
  return true;
}

Result<std::optional<std::vector<FolderEntry>>> list_folder(const fs::path& folder, std::size_t max_entries) {
  using Entries = std::optional<std::vector<FolderEntry>>;
  // An empty path would make the pattern "*", which lists the current folder.
  if (folder.empty()) return Entries();
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  std::vector<FolderEntry> entries;
  if (find == INVALID_HANDLE_VALUE) {
    // Must be read before GetFileAttributesW, which can overwrite the last error.
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // A drive's root can be empty: it has no "." and "..".
    if (code == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Entries(std::move(entries));
    }
    // Becomes ENOTDIR, the code opendir gives for a file.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return win32_error(ERROR_DIRECTORY);
    }
    if (is_missing(code)) return Entries();
    return win32_error(code);
  }
  Status status;
  // The find call has already filled data with the first entry, so each round uses data before
  // fetching the next one.
  while (entries.size() < max_entries) {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") {
      const bool folder_bit = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool link_bit = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      const auto size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                                  data.nFileSizeLow);
      // A link to a folder carries both bits, so the link bit has to overrule the folder bit.
      entries.push_back(FolderEntry{fs::path(std::wstring(name)), folder_bit && !link_bit, size});
    }
    if (!FindNextFileW(find, &data)) {
      // Kept in status instead of returned, so that FindClose still runs; the code is read before
      // that call can change it.
      if (GetLastError() != ERROR_NO_MORE_FILES) status = last_error();
      break;
    }
  }
  FindClose(find);
  if (!status.ok()) return std::move(status).error();
  return Entries(std::move(entries));
}

#else

bool is_link(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// stat follows links, so a dangling link counts as missing.
Result<std::optional<FileFacts>> file_facts(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return std::optional<FileFacts>(facts_of(st));
  const int code = errno;
  if (is_missing(code)) return std::optional<FileFacts>();
  return Error::from_errno(code);
}

Result<fs::path> resolved_path(const fs::path& path) { return real_path(path.c_str()); }

Result<OpenedFile> open_for_reading(const fs::path& path) {
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Error::from_errno(errno);
  // Asks the descriptor, not the path, so the facts belong to the file that was opened.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may change errno.
    const int code = errno;
    ::close(fd);
    return Error::from_errno(code);
  }
  // The descriptor's own entry names what was opened, whatever the path's links say by now.
  auto resolved = real_path(("/proc/self/fd/" + std::to_string(fd)).c_str());
  if (!resolved.ok()) resolved = real_path(path.c_str());
  if (!resolved.ok()) {
    ::close(fd);
    return std::move(resolved).error();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // With O_NONBLOCK cleared again, later reads wait for data as usual. The OpenedFile owns fd from
  // here on.
  return OpenedFile(fd, facts_of(st), std::move(resolved).value());
}

Result<bool> create_new_file(const fs::path& path, std::string_view bytes) {
  // O_EXCL also refuses a link of that name, dangling or not, so nothing is written through one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  std::size_t written = 0;
  int write_errno = 0;
  // write may take fewer bytes than offered, so each round continues after those already written.
  // EINTR means nothing was written, and the same piece is tried again.
  while (written < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (w < 0) {
      if (errno == EINTR) continue;
      write_errno = errno;
      break;
    }
    written += static_cast<std::size_t>(w);
  }
  // Some file systems report a failed write only on close. The first error wins, and an
  // interrupted close is not counted as one.
  if (::close(fd) != 0 && write_errno == 0 && errno != EINTR) write_errno = errno;
  if (write_errno != 0) {
    // A cut-off file would pass for a whole one; it is ours, so it goes.
    ::unlink(path.c_str());
    return Error::from_errno(write_errno);
  }
  return true;
}

Result<std::optional<std::vector<FolderEntry>>> list_folder(const fs::path& folder, std::size_t max_entries) {
  using Entries = std::optional<std::vector<FolderEntry>>;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) {
    const int code = errno;
    if (code == ENOENT) return Entries();
    return Error::from_errno(code);
  }
  // Belongs to dir and is closed with it. Looking names up relative to it stays right even if the
  // folder is renamed during the listing.
  const int dir_fd = ::dirfd(dir.get());
  std::vector<FolderEntry> entries;
  while (entries.size() < max_entries) {
    // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return Error::from_errno(errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // A link counts as no folder, also one that points to a folder.
    bool is_dir = entry->d_type == DT_DIR;
    std::int64_t size = 0;
    struct stat st {};
    // Overrules d_type, which some file systems leave unknown. If the entry has vanished
    // meanwhile, d_type and size 0 stand.
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      is_dir = S_ISDIR(st.st_mode);
      size = static_cast<std::int64_t>(st.st_size);
    }
    entries.push_back(FolderEntry{fs::path(std::string(name)), is_dir, size});
  }
  return Entries(std::move(entries));
}

#endif

}  // namespace vemra
