/*
 * Gives start-up and update code one set of process and file calls with two bodies, Win32 and
 * POSIX, chosen at compile time. Arguments travel as UTF-8 text on Windows and as plain bytes
 * elsewhere, so path_argument produces what start_program of the same system expects.
 * last_system_error reads state that the next system call may overwrite, so it belongs directly
 * after the call that failed.
 */
#include "updates/process.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#else
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;
#endif

#include "utils/native_path.h"

namespace vemra::updates {

// "+42" gives 42. "++7", "-1" and " 7" fail the digit check, and 4294967296 passes it but
// overflows in from_chars; all of these give nothing.
std::optional<std::uint32_t> parse_process_id(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Status copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
#if defined(_WIN32)
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return last_system_error();
#else
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return Error::from_errno(ec.value());
#endif
  return {};
}

std::string path_argument(const std::filesystem::path& path) {
#if defined(_WIN32)
  return path_text(path);
#else
  return path.string();
#endif
}

std::string program_file_name(std::string stem) {
#if defined(_WIN32)
  stem += ".exe";
#endif
  return stem;
}

#if defined(_WIN32)

namespace {

// One argument as CommandLineToArgvW reads it back: quoted when it holds blanks or quotes (or is
// empty), with the backslashes before a quote doubled.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  // Backslashes are counted and held back, since their number depends on what follows. One
  // backslash before a quote becomes 1 * 2 + 1 = 3, the last of them escaping the quote; one
  // before a letter stays one.
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

Error windows_error(unsigned long code) {
  wchar_t* text = nullptr;
  // The system allocates the text, which is why LocalFree follows. Inserts are ignored because no
  // values for placeholders such as %1 are passed.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring(L"unknown error");
  if (text != nullptr) LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
  Error e(path_text(std::filesystem::path(wide)) + " (os error " + std::to_string(code) + ")");
  return e;
}

Error last_system_error() { return windows_error(GetLastError()); }

std::wstring windows_command_line(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::wstring line;
  append_quoted(line, program.native());
  for (const std::string& a : args) {
    line += L' ';
    append_quoted(line, path_from_utf8(a).native());
  }
  return line;
}

Status start_program(const std::filesystem::path& program, const std::vector<std::string>& args) {
  // CreateProcessW may write into its command line, so it gets a modifiable string of its own.
  std::wstring line = windows_command_line(program, args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                      nullptr, &startup, &info)) {
    return last_system_error();
  }
  // Closing the handles only gives up our references; the started program runs on.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

void wait_for_process_exit(std::uint32_t pid) {
  // SYNCHRONIZE is the one right that waiting needs. While the handle is open, the id cannot pass
  // to another process.
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return;  // already ended, or no such process
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
}

Result<std::filesystem::path> temporary_folder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return last_system_error();
  return std::filesystem::path(std::wstring(buffer, n));
}

Result<std::filesystem::path> running_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return last_system_error();
    // A path that does not fit fills the whole buffer, so only a smaller count proves it complete.
    // Otherwise the buffer doubles: 260, 520, 1040 and so on.
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  // argv is in the process's code page and may have lost characters, so it serves only when the
  // wide command line cannot be split.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(path_text(std::filesystem::path(wide[i])));
  LocalFree(wide);
  return args;
}

void set_environment_variable(const std::string& name, const std::filesystem::path& value) {
  // The C runtime's copy too: getenv reads that one.
  _wputenv_s(path_from_utf8(name).c_str(), value.c_str());
}

#else

Error last_system_error() { return Error::from_errno(errno); }

Status start_program(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back(program.string());
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers go into the strings of storage, so it must be complete first: growing it later
  // could move them.
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own session: the started program outlives us and ignores our terminal's signals.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // The program is taken as a path, without a PATH search. The error number is the return value,
  // not errno.
  const int rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Error::from_errno(rc);
  return {};
}

void wait_for_process_exit(std::uint32_t pid) {
  // To kill, 0 means our own process group, and larger values would turn into negative ids, which
  // name groups too.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return;
#ifdef SYS_pidfd_open
  // The descriptor stands for the process itself and becomes readable when it ends, also for a
  // process that is not our child. An interrupted poll is repeated.
  const long fd = syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
  if (fd >= 0) {
    pollfd p{static_cast<int>(fd), POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    close(static_cast<int>(fd));
    return;
  }
  if (errno != ENOSYS) return;  // no such process: nothing to wait for
#endif
  // Kernels without process descriptors: look every 100 ms until the id is gone.
  while (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
    // EPERM leads here too: the process exists but we may not signal it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

Result<std::filesystem::path> temporary_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && std::filesystem::path(runtime).is_absolute()) return std::filesystem::path(runtime);
  const char* tmp = std::getenv("TMPDIR");
  // A relative TMPDIR counts as unset, since its meaning would change with the working folder.
  const std::filesystem::path base = tmp != nullptr && std::filesystem::path(tmp).is_absolute() ? tmp : "/tmp";
  const std::filesystem::path folder = base / ("vemra-" + std::to_string(getuid()));
  // A folder left by an earlier run is fine; the checks below decide whether it can be used.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Error::from_errno(errno);
  struct stat st {};
  // lstat does not follow links, so a link under this name is refused as not being a folder.
  if (lstat(folder.c_str(), &st) != 0) return Error::from_errno(errno);
  // The mask keeps the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and is
  // refused.
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    return Error("the temporary folder " + folder.string() + " is not private");
  }
  return folder;
}

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  // The kernel points this link at the running file, whatever argv[0] says.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Error::from_errno(ec.value());
  return self;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(getpid()); }

std::vector<std::string> program_arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void set_environment_variable(const std::string& name, const std::filesystem::path& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

#endif

}  // namespace vemra::updates
