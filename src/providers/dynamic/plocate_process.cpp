/*
 * Finds a program in PATH and runs it with a limit on time and output. run_program_bounded starts
 * the child with its two output streams on pipes, then polls both until they end, the caller
 * cancels, the deadline passes or the output grows too large. Unless both streams ended normally
 * the child is killed, and it is reaped in either case before the result is returned. The small
 * wrapper types release descriptors and spawn settings on every return path.
 */
#include "providers/dynamic/plocate_process_p.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace vemra::file_search {

namespace {

constexpr std::size_t kMaxErrorBytes = 4096;
// The longest single wait in poll, and so roughly how long a cancellation can go unnoticed.
constexpr std::chrono::milliseconds kPollSlice{10};

// Owns both ends of a pipe. An end of -1 is closed or was never opened, so closing twice is
// harmless and the destructor closes only what is left.
class Pipe {
 public:
  ~Pipe() {
    close_read();
    close_write();
  }
  bool open() { return ::pipe2(fds_, O_CLOEXEC) == 0; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void close_read() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = -1;
  }
  void close_write() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

// Reads what is there; false at end of stream or on an error.
bool drain(int fd, std::string& into, std::size_t keep) {
  char buffer[8192];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  // Bytes beyond `keep` are read and dropped, so the child does not block on a full pipe once
  // enough has been stored.
  const std::size_t room = keep > into.size() ? keep - into.size() : 0;
  into.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  return true;
}

}  // namespace

std::optional<std::string> find_in_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    const auto colon = rest.find(':');
    // For the last entry `colon` is npos, and substr then takes all that remains.
    const std::string_view folder = rest.substr(0, colon);
    // An empty or relative entry would mean the current folder.
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate(folder);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      struct stat info {};
      // A folder can pass the X_OK test too, hence the check for a regular file. The first match
      // in PATH order wins.
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

Result<ProgramRun> run_program_bounded(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                                       std::size_t max_output,
                                       const FileSearchCancelCheck& cancel) {
  // posix_spawn does not search PATH, so a bare name would be taken relative to the current
  // folder. Results of find_in_path meet this condition.
  if (argv.empty() || argv.front().empty() || argv.front().front() != '/') {
    return Error("program path must be absolute");
  }
  Pipe out;
  Pipe err;
  if (!out.open() || !err.open()) return Error::from_errno(errno).context("create pipe");
  FileActions files;
  // The child reads end of file at once instead of sharing the caller's standard input.
  posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, out.write_end(), 1);
  posix_spawn_file_actions_adddup2(&files.actions, err.write_end(), 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Closes inherited descriptors that lack close-on-exec. File actions run in the order added, so
  // this must follow the two dup2 steps, which still need the pipe ends.
  posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);
#endif
  SpawnAttributes attributes;
  // Ignored and blocked signals survive exec. Resetting SIGPIPE and emptying the mask gives the
  // child normal signal behaviour whatever the calling thread has set.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes.attributes, &none);
  // Without these flags posix_spawn ignores the signal sets stored above.
  posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers refer to the strings in `argv`, which must stay unchanged until the spawn
  // returns.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv.front().c_str(), &files.actions, &attributes.attributes, args.data(), environ);
  // posix_spawn returns the error number itself and need not set errno.
  if (rc != 0) return Error::from_errno(rc).context("could not start " + argv.front());
  // While the parent holds a write end, its reads would never see end of file and the loop would
  // run until the deadline.
  out.close_write();
  err.close_write();

  ProgramRun run;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool out_open = true;
  bool err_open = true;
  bool stop = false;
  while ((out_open || err_open) && !stop) {
    // This `stop` is the caller's reason and hides the outer flag within the if. Cancellation is
    // tested before the deadline, so it wins when both apply.
    if (auto stop = cancel ? cancel() : std::nullopt) {
      run.end = ProgramRun::End::Cancelled;
      run.stop = stop;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      run.end = ProgramRun::End::TimedOut;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // poll skips a negative descriptor and leaves its revents at 0, so a stream that has ended is
    // not read again.
    pollfd fds[2] = {{out_open ? out.read_end() : -1, POLLIN, 0}, {err_open ? err.read_end() : -1, POLLIN, 0}};
    // Under a millisecond left truncates to 0, which would make poll return at once and the loop
    // spin; the wait is therefore at least 1 ms.
    const int ready = ::poll(fds, 2, static_cast<int>(std::max<std::int64_t>(1, std::min(left, kPollSlice).count())));
    if (ready < 0 && errno != EINTR) break;
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      // The one extra byte tells full from too large: with a limit of 100, a size of 100 is
      // accepted and 101 ends the run.
      out_open = drain(out.read_end(), run.output, max_output + 1);
      if (run.output.size() > max_output) {
        run.end = ProgramRun::End::OutputTooLarge;
        stop = true;
      }
    }
    if (err_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      err_open = drain(err.read_end(), run.errors, kMaxErrorBytes);
    }
  }
  const bool finished = !out_open && !err_open && run.end == ProgramRun::End::Exited;
  // The child has not been waited for yet, so its pid cannot have been reused. The waitpid below
  // then reaps it, leaving no zombie.
  if (!finished) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // After a kill the wait status would only show our own SIGKILL, so `end` keeps the reason set in
  // the loop.
  if (finished) {
    if (WIFEXITED(status)) {
      run.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      run.end = ProgramRun::End::Signaled;
      run.status = WTERMSIG(status);
    }
  }
  return run;
}

}  // namespace vemra::file_search
