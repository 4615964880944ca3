#include "platform/linux/launch_process_p.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

extern char** environ;

namespace vemra::platform::linux_desktop {

namespace {

// Started programs that may still run. They are reaped on later launches so that no zombie
// piles up; waitpid is only ever asked about our own pids.
std::mutex g_children_mutex;
std::vector<pid_t> g_children;

void reap_finished_children() {
  std::lock_guard lock(g_children_mutex);
  std::erase_if(g_children, [](pid_t pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

void track_child(pid_t pid) {
  std::lock_guard lock(g_children_mutex);
  g_children.push_back(pid);
}

bool is_executable_file(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string program_name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Owns the spawn attributes and file actions for one call.
struct SpawnSetup {
  posix_spawnattr_t attr{};
  posix_spawn_file_actions_t actions{};
  bool attr_ok = false;
  bool actions_ok = false;
  ~SpawnSetup() {
    if (actions_ok) posix_spawn_file_actions_destroy(&actions);
    if (attr_ok) posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

std::optional<std::string> find_program_in_path(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    if (name.front() != '/') return std::nullopt;
    std::string path(name);
    return is_executable_file(path) ? std::optional(path) : std::nullopt;
  }
  const char* env = std::getenv("PATH");
  const std::string path_list = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path_list.size()) {
    const auto colon = path_list.find(':', start);
    const auto dir = path_list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate = dir;
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (is_executable_file(candidate)) return candidate;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::nullopt;
}

Status spawn_program(const std::vector<std::string>& argv, const SpawnOptions& options) {
  if (argv.empty() || argv.front().empty() || argv.front().front() != '/')
    return Error("could not start a program without an absolute path");
  reap_finished_children();

  SpawnSetup setup;
  const std::string what = "could not start " + program_name(argv.front());
  if (int e = posix_spawnattr_init(&setup.attr); e != 0) return Error::from_errno(what, e);
  setup.attr_ok = true;
  if (int e = posix_spawn_file_actions_init(&setup.actions); e != 0) return Error::from_errno(what, e);
  setup.actions_ok = true;

  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  // A session of its own: the program outlives us and ignores our terminal's hang-up.
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  if (options.working_directory && !options.working_directory->empty())
    posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_directory->c_str());

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  if (int e = posix_spawn(&pid, argv.front().c_str(), &setup.actions, &setup.attr, args.data(), environ); e != 0)
    return Error::from_errno(what, e);

  if (!options.wait_for_exit) {
    track_child(pid);
    return {};
  }
  const auto deadline = std::chrono::steady_clock::now() + *options.wait_for_exit;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      if (WIFEXITED(status))
        return Error(program_name(argv.front()) + " failed with exit status " + std::to_string(WEXITSTATUS(status)));
      return Error(program_name(argv.front()) + " was ended by signal " + std::to_string(WTERMSIG(status)));
    }
    if (r < 0 && errno != EINTR) return {};
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Still running: it took the request over (an opened document's viewer, a password dialog).
  track_child(pid);
  return {};
}

}  // namespace vemra::platform::linux_desktop
