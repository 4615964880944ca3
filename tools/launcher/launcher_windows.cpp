#include <windows.h>

#include <algorithm>

#include "launcher/launcher_system.h"
#include "updates/process.h"
#include "utils/native_path.h"

namespace vemra::launcher {
namespace fs = std::filesystem;

namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Not there: the file, a folder on the way, the drive or the network name.
bool is_missing_error(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_DRIVE ||
         code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME;
}

void set_variable(const wchar_t* name, const fs::path* value) {
  SetEnvironmentVariableW(name, value != nullptr ? value->c_str() : nullptr);
}

// A standard stream the application can inherit: the launcher's own, made inheritable.
HANDLE inheritable_std_handle(DWORD which) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  if (!SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return nullptr;
  return h;
}

}  // namespace

Error system_error(const std::string& prefix, const std::error_code& code) {
  // The C++ library reports some failures with the C runtime's numbers, others with Windows'.
  if (code.category() == std::system_category()) {
    return Error(prefix + updates::windows_error(static_cast<unsigned long>(code.value())).message());
  }
  return Error(prefix + Error::from_errno(code.value()).message());
}

Error last_system_error(const std::string& prefix) { return Error(prefix + updates::last_system_error().message()); }

std::optional<fs::path> local_data_folder() {
  // A relative value would put the runtime wherever the launcher was started from.
  if (auto data = env_path("LOCALAPPDATA"); data && is_absolute_path(*data)) return *data;
  return std::nullopt;
}

Result<CarrierFile> CarrierFile::open(const fs::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return updates::last_system_error();
  return CarrierFile(reinterpret_cast<std::intptr_t>(h));
}

CarrierFile::~CarrierFile() {
  if (handle_ != kClosed) CloseHandle(as_handle(handle_));
}

Result<std::uint64_t> CarrierFile::size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(as_handle(handle_), &size)) return updates::last_system_error();
  return static_cast<std::uint64_t>(size.QuadPart);
}

Result<std::string> CarrierFile::read_at(std::uint64_t offset, std::uint64_t count) const {
  std::string out(count, '\0');
  std::uint64_t done = 0;
  while (done < count) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<std::uint64_t>(count - done, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(as_handle(handle_), out.data() + done, chunk, &n, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return Error(kDamagedPayload);
      return updates::last_system_error();
    }
    if (n == 0) return Error(kDamagedPayload);
    done += n;
  }
  return out;
}

Status write_whole_file(const fs::path& path, std::string_view data) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return updates::last_system_error();
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(h, data.data() + done, chunk, &n, nullptr)) {
      Error e = updates::last_system_error();
      CloseHandle(h);
      return e;
    }
    done += n;
  }
  if (!CloseHandle(h)) return updates::last_system_error();
  return {};
}

void make_runnable(const fs::path&) {}

Status rename_file(const fs::path& from, const fs::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return updates::last_system_error();
  return {};
}

Result<PathKind> inspect_without_following(const fs::path& path) {
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (is_missing_error(code)) return PathKind::Missing;
    return updates::windows_error(code);
  }
  FILE_ATTRIBUTE_TAG_INFO info{};
  const bool read = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info) != 0;
  const DWORD code = GetLastError();
  CloseHandle(h);
  if (!read) return updates::windows_error(code);
  const bool surrogate = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(info.ReparseTag);
  return surrogate ? PathKind::Link : PathKind::Present;
}

Result<long long> run_application(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
                                  const LaunchVariables& variables) {
  const fs::path pid(std::to_wstring(GetCurrentProcessId()));
  set_variable(L"VEMRA_PORTABLE_EXECUTABLE", &variables.executable);
  set_variable(L"VEMRA_BUNDLED_PLUGIN_DIR", &variables.plugins);
  set_variable(L"VEMRA_WRAPPER_PID", &pid);
  set_variable(L"VEMRA_PORTABLE_DIR", variables.portable ? &*variables.portable : nullptr);

  std::wstring line = updates::windows_command_line(program, args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE in = inheritable_std_handle(STD_INPUT_HANDLE);
  HANDLE out = inheritable_std_handle(STD_OUTPUT_HANDLE);
  HANDLE err = inheritable_std_handle(STD_ERROR_HANDLE);
  if (in != nullptr || out != nullptr || err != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
  }
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, startup.dwFlags != 0, 0, nullptr, folder.c_str(),
                      &startup, &info)) {
    return last_system_error("Could not start Vemra: ");
  }
  CloseHandle(info.hThread);
  DWORD code = 0;
  const bool ended = WaitForSingleObject(info.hProcess, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(info.hProcess, &code);
  Error failure = last_system_error("Could not wait for Vemra: ");
  CloseHandle(info.hProcess);
  if (!ended) return failure;
  return static_cast<long long>(static_cast<std::int32_t>(code));
}

}  // namespace vemra::launcher
