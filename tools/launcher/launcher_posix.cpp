#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher/launcher_system.h"
#include "utils/native_path.h"

extern char** environ;

namespace vemra::launcher {
namespace fs = std::filesystem;

namespace {

// The application while it runs, for the signal handler.
volatile sig_atomic_t g_application_pid = 0;

// A stop request sent to the launcher alone (a session manager, `kill`) reaches the
// application, which then shuts down in order instead of being left running on its own.
void forward_stop_signal(int sig) {
  const pid_t pid = g_application_pid;
  if (pid > 0) kill(pid, sig);
}

void forward_stop_signals() {
  struct sigaction action {};
  action.sa_handler = forward_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

std::vector<std::string> launch_environment(const LaunchVariables& variables) {
  static constexpr std::string_view kOwn[] = {"VEMRA_PORTABLE_EXECUTABLE=", "VEMRA_BUNDLED_PLUGIN_DIR=",
                                              "VEMRA_WRAPPER_PID=", "VEMRA_PORTABLE_DIR="};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    bool ours = false;
    for (std::string_view prefix : kOwn) ours = ours || entry.starts_with(prefix);
    if (!ours) env.emplace_back(entry);
  }
  env.push_back("VEMRA_PORTABLE_EXECUTABLE=" + variables.executable.string());
  env.push_back("VEMRA_BUNDLED_PLUGIN_DIR=" + variables.plugins.string());
  env.push_back("VEMRA_WRAPPER_PID=" + std::to_string(getpid()));
  if (variables.portable) env.push_back("VEMRA_PORTABLE_DIR=" + variables.portable->string());
  return env;
}

}  // namespace

Error system_error(const std::string& prefix, const std::error_code& code) {
  return Error(prefix + Error::from_errno(code.value()).message());
}

Error last_system_error(const std::string& prefix) { return system_error(prefix, std::error_code(errno, std::generic_category())); }

std::optional<fs::path> local_data_folder() {
  if (auto data = env_path("XDG_DATA_HOME"); data && data->is_absolute()) return *data;
  if (auto home = env_path("HOME"); home && home->is_absolute()) return *home / ".local/share";
  return std::nullopt;
}

Result<CarrierFile> CarrierFile::open(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::from_errno(errno);
  return CarrierFile(fd);
}

CarrierFile::~CarrierFile() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
}

Result<std::uint64_t> CarrierFile::size() const {
  struct stat st {};
  if (fstat(static_cast<int>(handle_), &st) != 0) return Error::from_errno(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

Result<std::string> CarrierFile::read_at(std::uint64_t offset, std::uint64_t count) const {
  std::string out(count, '\0');
  std::uint64_t done = 0;
  while (done < count) {
    const ssize_t n = pread(static_cast<int>(handle_), out.data() + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::from_errno(errno);
    if (n == 0) return Error(kDamagedPayload);
    done += static_cast<std::uint64_t>(n);
  }
  return out;
}

Status write_whole_file(const fs::path& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Error::from_errno(errno);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      return Error::from_errno(code);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return Error::from_errno(errno);
  return {};
}

void make_runnable(const fs::path& path) { chmod(path.c_str(), 0755); }

Status rename_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Error::from_errno(errno);
  return {};
}

Result<PathKind> inspect_without_following(const fs::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return PathKind::Missing;
    return Error::from_errno(errno);
  }
  return S_ISLNK(st.st_mode) ? PathKind::Link : PathKind::Present;
}

Result<long long> run_application(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
                                  const LaunchVariables& variables) {
  std::vector<std::string> argv_storage{program.string()};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage = launch_environment(variables);
  std::vector<char*> envp;
  for (auto& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  forward_stop_signals();
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return system_error("Could not start Vemra: ", std::error_code(rc, std::generic_category()));
  g_application_pid = pid;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return last_system_error("Could not wait for Vemra: ");
  }
  if (WIFEXITED(status)) return static_cast<long long>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return static_cast<long long>(128 + WTERMSIG(status));
  return 1LL;
}

}  // namespace vemra::launcher
