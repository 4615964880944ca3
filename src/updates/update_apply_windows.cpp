#include <windows.h>
#include <sddl.h>

#include "updates/process.h"
#include "updates/update_apply_system_p.h"
#include "utils/native_path.h"

namespace vemra::updates {
namespace fs = std::filesystem;

namespace {

const std::wstring kCopyName = L"package.exe";

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t held(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }
bool is_open(std::intptr_t h) { return as_handle(h) != INVALID_HANDLE_VALUE && as_handle(h) != nullptr; }
void close_held(std::intptr_t& h) {
  if (is_open(h)) CloseHandle(as_handle(h));
  h = kNoHandle;
}

// A handle closed when it goes.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE h) : h_(h) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (valid()) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

 private:
  HANDLE h_;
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

// A program that still runs cannot be replaced but can be renamed: it is moved aside (removed at
// a later start, see remove_replaced_programs) and the copy takes its name.
Status move_running_program_aside(HANDLE copy, const fs::path& target) {
  OwnedHandle old(CreateFileW(target.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!old.valid()) return last_system_error();
  const fs::path aside = target.parent_path() / path_from_utf8(program_file_name(unique_name(kReplacedPrefix)));
  if (!rename_by_handle(old.get(), aside.native(), false)) return last_system_error();
  if (!rename_by_handle(copy, target.native(), false)) {
    Error error = last_system_error();
    rename_by_handle(old.get(), target.native(), false);
    return error;
  }
  // Gone at once when it no longer runs; otherwise a later start removes it.
  delete_by_handle(old.get());
  return {};
}

}  // namespace

// The package is opened shared for reading only: while the helper holds it no one can write,
// rename or delete it (through any of its links).
std::optional<InstallFailure> StagedPackage::open_at(const fs::path& path) {
  close_held(file_);
  file_ = held(CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!is_open(file_)) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return missing();
    return failed(windows_error(code));
  }
  auto attributes = attributes_of(as_handle(file_));
  if (!attributes.ok()) return failed(std::move(attributes).error());
  if ((*attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return changed();
  if ((*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return missing();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(as_handle(file_), &size)) return failed(last_system_error());
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  return std::nullopt;
}

StagedPackage::~StagedPackage() { close_held(file_); }

Result<std::size_t> StagedPackage::read_some(char* buffer, std::size_t size) {
  DWORD got = 0;
  if (!ReadFile(as_handle(file_), buffer, static_cast<DWORD>(size), &got, nullptr)) return last_system_error();
  return static_cast<std::size_t>(got);
}

// The file held open, whatever names it by now.
void StagedPackage::remove_if_unchanged(const fs::path&) const { delete_by_handle(as_handle(file_)); }

// The copy is shared with no one, and its folder has an access list for the user alone. The
// folder is held open without sharing deletion, so it cannot be renamed or replaced while the
// copy is made.
OwnCopy::~OwnCopy() {
  if (is_open(file_) && !installed_) delete_by_handle(as_handle(file_));
  close_held(file_);
  if (is_open(private_folder_)) delete_by_handle(as_handle(private_folder_));
  close_held(private_folder_);
}

Status OwnCopy::create_beside(const fs::path& target) {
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
  private_folder_ = held(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE | DELETE | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!is_open(private_folder_)) {
    Error error = last_system_error();
    RemoveDirectoryW(folder.c_str());
    return error;
  }
  auto attributes = attributes_of(as_handle(private_folder_));
  if (!attributes.ok()) return std::move(attributes).error();
  if ((*attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Error("the update's private folder is not private");
  }
  file_ = held(CreateFileW((folder / kCopyName).c_str(), GENERIC_WRITE | DELETE | SYNCHRONIZE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!is_open(file_)) return last_system_error();
  return {};
}

Status OwnCopy::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD wrote = 0;
    if (!WriteFile(as_handle(file_), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr)) {
      return last_system_error();
    }
    bytes.remove_prefix(wrote);
  }
  return {};
}

// The rename goes by the copy's handle; a target that still runs is moved aside first.
Status OwnCopy::install_over(const fs::path& target) {
  const fs::path absolute = fs::absolute(target);
  if (!absolute.has_filename()) return windows_error(ERROR_INVALID_NAME);
  if (!FlushFileBuffers(as_handle(file_))) return last_system_error();
  if (!rename_by_handle(as_handle(file_), absolute.native(), true)) {
    const DWORD code = GetLastError();
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) return windows_error(code);
    if (Status aside = move_running_program_aside(as_handle(file_), absolute); !aside.ok()) return windows_error(code);
  }
  installed_ = true;
  FlushFileBuffers(as_handle(file_));  // the rename too is on disk before the program starts
  return {};
}

}  // namespace vemra::updates
