#include "updates/update_apply.h"

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>

#if defined(_WIN32)
#include <windows.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "updates/process.h"
#include "updates/sha256.h"
#include "updates/update_apply_p.h"
#include "utils/native_path.h"

namespace vemra::updates {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBytes = 64 * 1024;
constexpr const char* kPrivateFolderPrefix = ".vemra-apply-";
constexpr const char* kReplacedPrefix = ".vemra-replaced-";

// Why the package was not installed; the texts differ per case.
enum class Refusal { Missing, Changed, TooLarge, Failed };
struct InstallFailure {
  Refusal why;
  Error error;
};
InstallFailure missing() { return {Refusal::Missing, Error("missing")}; }
InstallFailure changed() { return {Refusal::Changed, Error("changed")}; }
InstallFailure too_large() { return {Refusal::TooLarge, Error("too large")}; }
InstallFailure failed(Error error) { return {Refusal::Failed, std::move(error)}; }

bool same_digest(std::string_view actual, std::string_view expected) {
  return actual.size() == expected.size() &&
         std::equal(actual.begin(), actual.end(), expected.begin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

// "<prefix><pid>-<32 random hexadecimal digits>": a name no one guesses ahead of time.
std::string unique_name(const char* prefix) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string name = prefix + std::to_string(current_process_id()) + "-";
  for (int i = 0; i < 4; ++i) {
    for (unsigned v = random(), n = 0; n < 8; ++n, v >>= 4) name += kHex[v & 15];
  }
  return name;
}

#if defined(_WIN32)

const std::wstring kCopyName = L"package.exe";

// A handle closed when it goes.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : h_(h) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }
  void reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (h_ != INVALID_HANDLE_VALUE && h_ != nullptr) CloseHandle(h_);
    h_ = h;
  }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Deletes the file or (empty) folder the handle holds, by the handle: whatever name it has now.
bool delete_by_handle(HANDLE h) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = TRUE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

// Renames the file the handle holds to `to` (a full path).
bool rename_by_handle(HANDLE h, const std::wstring& to, bool replace) {
  std::string buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t), '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  to.copy(info->FileName, to.size());
  return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

Result<DWORD> attributes_of(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info)) return last_system_error();
  return info.FileAttributes;
}

// An access list that lets the current user alone in, not inherited from the folder above: the
// Windows form of a 0700 folder.
class PrivateAccess {
 public:
  PrivateAccess() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string user(size, '\0');
    wchar_t* sid = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
      const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
      LocalFree(sid);
      ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr);
    }
    CloseHandle(token);
  }
  PrivateAccess(const PrivateAccess&) = delete;
  PrivateAccess& operator=(const PrivateAccess&) = delete;
  ~PrivateAccess() {
    if (descriptor_ != nullptr) LocalFree(descriptor_);
  }
  SECURITY_ATTRIBUTES* attributes() {
    if (descriptor_ == nullptr) return nullptr;
    attributes_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
    return &attributes_;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// The staged package, opened once and shared for reading only: while the helper holds it no one
// can write, rename or delete it (through any of its links), and every byte read comes from the
// file the path named then.
class StagedPackage {
 public:
  std::optional<InstallFailure> open_at(const fs::path& path) {
    file_.reset(CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file_.valid()) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return missing();
      return failed(windows_error(code));
    }
    auto attributes = attributes_of(file_.get());
    if (!attributes.ok()) return failed(std::move(attributes).error());
    // A link is not the file the download verified.
    if ((*attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return changed();
    if ((*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return missing();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_.get(), &size)) return failed(last_system_error());
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    return std::nullopt;
  }

  // The size when it was opened.
  std::uint64_t size() const { return size_; }

  Result<std::size_t> read_some(char* buffer, std::size_t size) {
    DWORD got = 0;
    if (!ReadFile(file_.get(), buffer, static_cast<DWORD>(size), &got, nullptr)) return last_system_error();
    return static_cast<std::size_t>(got);
  }

  // The package is spent once installed; it is the file held open, whatever names it by now.
  void remove_if_unchanged(const fs::path&) const { delete_by_handle(file_.get()); }

 private:
  OwnedHandle file_;
  std::uint64_t size_ = 0;
};

// The helper's own copy: a file it creates exclusively, shared with no one, in a folder it
// creates beside the target with an access list for the user alone. The folder is held open
// without sharing deletion, so it cannot be renamed or replaced while the copy is made.
// Whatever is left on failure is removed.
class OwnCopy {
 public:
  OwnCopy() = default;
  OwnCopy(const OwnCopy&) = delete;
  OwnCopy& operator=(const OwnCopy&) = delete;
  ~OwnCopy() {
    if (file_.valid() && !installed_) delete_by_handle(file_.get());
    file_.reset();
    if (folder_.valid()) delete_by_handle(folder_.get());
  }

  Status create_beside(const fs::path& target) {
    const fs::path absolute = fs::absolute(target);
    const fs::path parent = absolute.parent_path();
    PrivateAccess access;
    fs::path folder;
    for (int attempt = 0; folder.empty(); ++attempt) {
      const fs::path candidate = parent / path_from_utf8(unique_name(kPrivateFolderPrefix));
      if (CreateDirectoryW(candidate.c_str(), access.attributes())) {
        folder = candidate;
      } else if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == 16) {
        return last_system_error();
      }
    }
    folder_.reset(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE | DELETE | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder_.valid()) {
      Error error = last_system_error();
      RemoveDirectoryW(folder.c_str());
      return error;
    }
    auto attributes = attributes_of(folder_.get());
    if (!attributes.ok()) return std::move(attributes).error();
    if ((*attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return Error("the update's private folder is not private");
    }
    file_.reset(CreateFileW((folder / kCopyName).c_str(), GENERIC_WRITE | DELETE | SYNCHRONIZE, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_.valid()) return last_system_error();
    return {};
  }

  Status write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      DWORD wrote = 0;
      if (!WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr)) {
        return last_system_error();
      }
      bytes.remove_prefix(wrote);
    }
    return {};
  }

  // Flushes the copy and renames it, by its handle, over the target. A program that still runs
  // cannot be replaced but can be renamed: it is moved aside (removed at a later start, see
  // remove_replaced_programs) and the copy takes its name.
  Status install_over(const fs::path& target) {
    const fs::path absolute = fs::absolute(target);
    if (!absolute.has_filename()) return windows_error(ERROR_INVALID_NAME);
    if (!FlushFileBuffers(file_.get())) return last_system_error();
    if (!rename_by_handle(file_.get(), absolute.native(), true)) {
      const DWORD code = GetLastError();
      if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) return windows_error(code);
      if (Status aside = move_running_program_aside(absolute); !aside.ok()) return windows_error(code);
    }
    installed_ = true;
    FlushFileBuffers(file_.get());  // the rename too is on disk before the program starts
    return {};
  }

 private:
  Status move_running_program_aside(const fs::path& target) {
    OwnedHandle old(CreateFileW(target.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!old.valid()) return last_system_error();
    const fs::path aside = target.parent_path() / path_from_utf8(program_file_name(unique_name(kReplacedPrefix)));
    if (!rename_by_handle(old.get(), aside.native(), false)) return last_system_error();
    if (!rename_by_handle(file_.get(), target.native(), false)) {
      Error error = last_system_error();
      rename_by_handle(old.get(), target.native(), false);
      return error;
    }
    // Gone at once when it no longer runs; otherwise a later start removes it.
    delete_by_handle(old.get());
    return {};
  }

  OwnedHandle folder_;
  OwnedHandle file_;
  bool installed_ = false;
};
#else

constexpr const char* kCopyName = "package";

// The staged package, opened once: every byte read later comes from the file the path named
// then, whatever the path names afterwards.
class StagedPackage {
 public:
  StagedPackage() = default;
  StagedPackage(const StagedPackage&) = delete;
  StagedPackage& operator=(const StagedPackage&) = delete;
  ~StagedPackage() {
    if (fd_ >= 0) close(fd_);
  }

  // A link is not the file the download verified; anything but a regular file is no package
  // (and a FIFO must not block the open).
  std::optional<InstallFailure> open_at(const fs::path& path) {
    fd_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return errno == ELOOP ? changed() : missing();
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return missing();
    device_ = st.st_dev;
    inode_ = st.st_ino;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return std::nullopt;
  }

  // The size when it was opened.
  std::uint64_t size() const { return size_; }

  Result<std::size_t> read_some(char* buffer, std::size_t size) {
    for (;;) {
      const ssize_t n = read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return Error::from_errno(errno);
    }
  }

  // The package is spent once installed; a path that names another file by now keeps it.
  void remove_if_unchanged(const fs::path& path) const {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) unlink(path.c_str());
  }

 private:
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::uint64_t size_ = 0;
};

// The helper's own copy: a file it creates exclusively in a 0700 folder it creates beside the
// target. Folders are held open and named relative to their descriptors, so renaming folders
// on the way cannot redirect the final rename. Whatever is left on failure is removed.
class OwnCopy {
 public:
  OwnCopy() = default;
  OwnCopy(const OwnCopy&) = delete;
  OwnCopy& operator=(const OwnCopy&) = delete;
  ~OwnCopy() {
    if (file_fd_ >= 0) close(file_fd_);
    if (private_fd_ >= 0) {
      if (!installed_) unlinkat(private_fd_, kCopyName, 0);
      close(private_fd_);
    }
    if (!private_name_.empty()) unlinkat(folder_fd_, private_name_.c_str(), AT_REMOVEDIR);
    if (folder_fd_ >= 0) close(folder_fd_);
  }

  Status create_beside(const fs::path& target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    folder_fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) return Error::from_errno(errno);
    // A name someone else took is simply skipped; the folder is made by us or not at all.
    for (int attempt = 0; private_name_.empty(); ++attempt) {
      std::string name = unique_name(kPrivateFolderPrefix);
      if (mkdirat(folder_fd_, name.c_str(), 0700) == 0) {
        private_name_ = std::move(name);
      } else if (errno != EEXIST || attempt == 16) {
        return Error::from_errno(errno);
      }
    }
    private_fd_ = openat(folder_fd_, private_name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (private_fd_ < 0) return Error::from_errno(errno);
    struct stat st {};
    if (fstat(private_fd_, &st) != 0) return Error::from_errno(errno);
    if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) return Error("the update's private folder is not private");
    file_fd_ = openat(private_fd_, kCopyName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file_fd_ < 0) return Error::from_errno(errno);
    return {};
  }

  Status write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(file_fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error::from_errno(errno);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  // Gives the copy the target's permission bits (a new target: rwxr-xr-x), flushes it, renames it
  // over the target and flushes the folder, so the replacement survives a power cut.
  Status install_over(const fs::path& target) {
    const fs::path name = target.filename();
    if (name.empty()) return Error::from_errno(EISDIR);
    struct stat target_stat {};
    const mode_t mode = fstatat(folder_fd_, name.c_str(), &target_stat, 0) == 0 ? (target_stat.st_mode & 07777) : 0755;
    if (fchmod(file_fd_, mode) != 0) return Error::from_errno(errno);
    if (fsync(file_fd_) != 0) return Error::from_errno(errno);
    if (renameat(private_fd_, kCopyName, folder_fd_, name.c_str()) != 0) return Error::from_errno(errno);
    installed_ = true;
    fsync(folder_fd_);
    return {};
  }

 private:
  int folder_fd_ = -1;   // the target's folder
  int private_fd_ = -1;  // our folder inside it
  std::string private_name_;
  int file_fd_ = -1;
  bool installed_ = false;
};

#endif

// Copies the staged package into the helper's own file, hashing what it writes, and installs
// that file only when the digest matches.
std::optional<InstallFailure> install_verified_copy(const fs::path& staged, const fs::path& target,
                                                    std::string_view expected_sha256,
                                                    const InstallStepHook& between_steps) {
  StagedPackage package;
  if (auto refused = package.open_at(staged)) return refused;
  // The download verified at most kMaxPackageBytes: a bigger file (a sparse one, one that kept
  // growing) is not that package, and no more than the limit of it is ever copied.
  if (package.size() > kMaxPackageBytes) return too_large();
  if (between_steps) between_steps(InstallStep::StagedOpened);
  OwnCopy copy;
  if (Status made = copy.create_beside(target); !made.ok()) return failed(std::move(made).error());
  Sha256 digest;
  std::string buffer(kCopyBytes, '\0');
  std::uint64_t copied = 0;
  for (;;) {
    // At most one byte past the limit is read, and that one is never written.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), kMaxPackageBytes - copied + 1));
    auto got = package.read_some(buffer.data(), wanted);
    if (!got.ok()) return failed(std::move(got).error());
    if (*got == 0) break;
    if (*got > kMaxPackageBytes - copied) return too_large();
    copied += *got;
    const std::string_view bytes(buffer.data(), *got);
    if (Status wrote = copy.write_all(bytes); !wrote.ok()) return failed(std::move(wrote).error());
    digest.update(bytes);
  }
  if (!same_digest(digest.hex_digest(), expected_sha256)) return changed();
  if (between_steps) between_steps(InstallStep::CopyVerified);
  if (Status moved = copy.install_over(target); !moved.ok()) return failed(std::move(moved).error());
  package.remove_if_unchanged(staged);
  return std::nullopt;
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
                                  "the update package changed after it was verified; Vemra was not replaced",
                                  "the staged file is larger than an update package may be (" +
                                      std::to_string(kMaxPackageBytes) + " bytes); Vemra was not replaced"};
  return t;
}

const ApplyUpdateTexts& launcher_apply_texts() {
  static const std::string file = kLauncherFileName;
  static const ApplyUpdateTexts t{"Missing Vemra process ID",
                                  "Missing update file",
                                  "Missing " + file + " path",
                                  "The verified update file is missing",
                                  "Could not replace " + file + ": ",
                                  true,
                                  "Could not restart Vemra: ",
                                  false,
                                  "Missing update SHA-256",
                                  "The update file changed after it was verified; " + file + " was not replaced",
                                  "The update file is larger than an update may be (" + std::to_string(kMaxPackageBytes) +
                                      " bytes); " + file + " was not replaced"};
  return t;
}

Status apply_update(const std::vector<std::string>& args, const ApplyUpdateTexts& texts,
                    const InstallStepHook& between_steps) {
  std::optional<std::uint32_t> pid;
  if (!args.empty()) pid = parse_process_id(args[0]);
  if (!pid) return Error(texts.missing_process_id);
  if (args.size() < 2) return Error(texts.missing_staged_file);
  if (args.size() < 3) return Error(texts.missing_target);
  if (args.size() < 4 || args[3].empty()) return Error(texts.missing_digest);
  const fs::path staged = path_from_utf8(args[1]);
  const fs::path target = path_from_utf8(args[2]);

  wait_for_process_exit(*pid);

  std::error_code ec;
  if (!fs::is_regular_file(staged, ec)) return Error(texts.staged_file_missing);
  if (auto refused = install_verified_copy(staged, target, args[3], between_steps)) {
    switch (refused->why) {
      case Refusal::Missing:
        return Error(texts.staged_file_missing);
      case Refusal::Changed:
        return Error(texts.staged_file_changed);
      case Refusal::TooLarge:
        return Error(texts.staged_file_too_large);
      case Refusal::Failed:
        if (texts.replace_failed_with_system_error) return Error(texts.replace_failed + refused->error.message());
        return Error(texts.replace_failed);
    }
  }
  if (Status started = start_program(target, {}); !started.ok()) {
    if (texts.restart_failed_as_context) return std::move(started).error().context(texts.restart_failed);
    return Error(texts.restart_failed + started.error().message());
  }
  return {};
}

Status apply_update(const std::vector<std::string>& args, const ApplyUpdateTexts& texts) {
  return apply_update(args, texts, {});
}

void remove_replaced_programs(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = path_text(it->path().filename());
    std::error_code ignored;
    if (name.starts_with(kReplacedPrefix) && fs::is_regular_file(it->symlink_status(ignored))) {
      fs::remove(it->path(), ignored);
    }
  }
}

}  // namespace vemra::updates
