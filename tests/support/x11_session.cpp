#include "support/x11_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vemra::test {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The fd number that a child sees for its report pipe.
constexpr int kChildReportFd = 9;

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

// Starts argv; `stdout_fd` >= 0 becomes the child's stdout (else /dev/null), `report_fd` >= 0
// is handed to the child as kChildReportFd, and a non-empty `error_log` receives its stderr.
// Long-lived children write their errors to a file: one that outlived a test process killed
// mid-run would otherwise hold the runner's output pipe open, and the runner waits for it.
pid_t spawn_child(const std::vector<std::string>& argv, int stdout_fd, int report_fd,
                  const std::filesystem::path& error_log = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdout_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (!error_log.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, error_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  }
  if (report_fd >= 0) posix_spawn_file_actions_adddup2(&actions, report_fd, kChildReportFd);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so that ending it also ends what it started.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("could not start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

// Waits until the child has ended without reaping it: while it is a zombie its id (and so its
// process group's id) cannot be handed to another process, so the group may still be signalled.
bool wait_ended(pid_t pid, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    siginfo_t info{};
    const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0 && info.si_pid == pid) return true;
    if (r < 0 && errno != EINTR) return true;  // not our child (already reaped): nothing to wait for
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// Reaps a child that has ended; its exit status.
int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Ends the child and everything left in its process group, then reaps it. The group is signalled
// only while the child is unreaped: after that its id may belong to another test's process.
void end_child(pid_t pid) {
  siginfo_t info{};
  if (pid <= 0 || ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return;
  ::kill(-pid, SIGTERM);
  ::kill(pid, SIGTERM);  // in case it left its group
  if (!wait_ended(pid, milliseconds(5000))) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    // Only a process stuck in the kernel outlasts SIGKILL: left unreaped rather than blocking.
    if (!wait_ended(pid, milliseconds(30000))) return;
  }
  ::kill(-pid, SIGKILL);  // leftovers of its group
  reap(pid);
}

// What a child wrote on its error log, for a failure message.
std::string log_text(const std::filesystem::path& error_log) {
  std::string text = read_file(error_log);
  constexpr std::size_t kTail = 2000;
  if (text.size() > kTail) text = "..." + text.substr(text.size() - kTail);
  return text.empty() ? std::string() : " (its errors: " + text + ")";
}

// Reads the first line the child writes on its report pipe.
std::string read_report_line(int fd, pid_t child, milliseconds timeout, const std::string& what,
                             const std::filesystem::path& error_log) {
  const auto deadline = Clock::now() + timeout;
  std::string text;
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      throw std::runtime_error(what + " did not report within " + std::to_string(timeout.count()) + " ms" +
                               log_text(error_log));
    }
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (r < 0 && errno != EINTR) throw std::runtime_error(what + ": poll failed");
    if (r > 0) {
      char buf[256];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) text.append(buf, static_cast<std::size_t>(n));
      if (n == 0) throw std::runtime_error(what + " ended before reporting" + log_text(error_log));
    }
    // Checked without reaping, so that ending the session may still signal its process group.
    if (wait_ended(child, milliseconds(0))) throw std::runtime_error(what + " ended early" + log_text(error_log));
  }
  text.resize(text.find('\n'));
  return text;
}

// Whether the window manager has taken a freshly mapped window under its care: it sets WM_STATE
// on the windows it manages. A map request that reached the server before the manager took over
// is never managed, so a probe that stays unmanaged is replaced by a new one.
bool window_manager_manages_windows(const std::string& display, Clock::time_point deadline) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  const char name[] = "WM_STATE";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  const xcb_atom_t wm_state = atom != nullptr ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(atom);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  bool managed = false;
  while (!managed && wm_state != XCB_ATOM_NONE && screen != nullptr && Clock::now() < deadline) {
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(c, probe);
    xcb_flush(c);
    const auto give_up = std::min(deadline, Clock::now() + std::chrono::seconds(5));
    while (!managed && Clock::now() < give_up) {
      xcb_get_property_reply_t* reply =
          xcb_get_property_reply(c, xcb_get_property(c, 0, probe, wm_state, wm_state, 0, 2), nullptr);
      managed = reply != nullptr && reply->type == wm_state && xcb_get_property_value_length(reply) > 0;
      std::free(reply);
      if (!managed) std::this_thread::sleep_for(milliseconds(20));
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
  }
  xcb_disconnect(c);
  return managed;
}

}  // namespace

X11Session::X11Session(X11SessionOptions options) {
  try {
    start_xvfb(options);
    if (options.private_dbus) {
      start_dbus();
    } else {
      // A session without a bus: an address that refuses at once. With none set, libdbus
      // autolaunches a bus by forking from the (multi-threaded) program under test, and under
      // the address sanitizer that child can deadlock in malloc before it execs, leaving the
      // program waiting for it for ever.
      dbus_env_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS",
                                              ("unix:path=" + (dir_.path() / "no-session-bus").string()).c_str());
    }
    if (options.window_manager) start_window_manager();
  } catch (...) {
    end_all();
    throw;
  }
}

X11Session::~X11Session() { end_all(); }

void X11Session::start_xvfb(const X11SessionOptions& options) {
  Pipe report;
  const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
  // -displayfd: the server takes the first display number nobody holds (it binds the display's
  // abstract socket, which only one server can) and reports it, so concurrent tests never collide.
  const auto log = dir_.path() / "xvfb.log";
  xvfb_ = spawn_child({"Xvfb", "-displayfd", std::to_string(kChildReportFd), "-nolisten", "tcp",
                       "-screen", "0", screen, "-noreset"},
                      -1, report.write, log);
  report.close_write();
  display_ = ":" + read_report_line(report.read, xvfb_, milliseconds(30000), "Xvfb", log);
  display_env_ = std::make_unique<ScopedEnv>("DISPLAY", display_.c_str());
  wayland_env_ = std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", nullptr);
}

void X11Session::start_dbus() {
  // No service folders: nothing is started on demand, so a test sees only its own services.
  const auto config = dir_.write("bus.conf",
                                 "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:dir=" +
                                     dir_.path().string() +
                                     "</listen><auth>EXTERNAL</auth>"
                                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
  Pipe report;
  dbus_ = spawn_child({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile",
                       "--print-address=" + std::to_string(kChildReportFd)},
                      -1, report.write, dir_.path() / "dbus.log");
  report.close_write();
  dbus_address_ = read_report_line(report.read, dbus_, milliseconds(20000), "dbus-daemon", dir_.path() / "dbus.log");
  dbus_env_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", dbus_address_.c_str());
}

void X11Session::start_window_manager() {
  const auto log = dir_.path() / "openbox.log";
  wm_ = spawn_child({"openbox", "--sm-disable"}, -1, -1, log);
  if (!wait_until_succeeds({"wmctrl", "-m"}, std::chrono::seconds(60))) {
    throw std::runtime_error("openbox did not answer wmctrl -m within 60 s" + log_text(log));
  }
  // Answering is not yet managing: a window mapped a moment too early would stay unmanaged.
  if (!window_manager_manages_windows(display_, Clock::now() + std::chrono::seconds(60))) {
    throw std::runtime_error("openbox did not manage a probe window within 60 s" + log_text(log));
  }
}

pid_t X11Session::spawn(const std::vector<std::string>& argv) {
  const pid_t pid = spawn_child(argv, -1, -1, dir_.path() / "clients.log");
  clients_.push_back(pid);
  return pid;
}

void X11Session::stop(pid_t pid) {
  end_child(pid);
  std::erase(clients_, pid);
}

X11Session::RunResult X11Session::run(const std::vector<std::string>& argv, milliseconds timeout) {
  Pipe out;
  const pid_t pid = spawn_child(argv, out.write, -1);
  out.close_write();
  RunResult result;
  const auto deadline = Clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      end_child(pid);
      return result;
    }
    pollfd p{out.read, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (r > 0) {
      char buf[4096];
      const ssize_t n = ::read(out.read, buf, sizeof buf);
      if (n > 0) {
        result.out.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0) break;  // the child closed its stdout
    }
  }
  if (!wait_ended(pid, std::chrono::duration_cast<milliseconds>(deadline - Clock::now()) + milliseconds(1))) {
    end_child(pid);
    return result;
  }
  const int status = reap(pid);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool X11Session::wait_until_succeeds(const std::vector<std::string>& argv, milliseconds timeout) {
  return run_until_succeeds(argv, timeout).exit_code == 0;
}

X11Session::RunResult X11Session::run_until_succeeds(const std::vector<std::string>& argv, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  RunResult last;
  while (Clock::now() < deadline) {
    last = run(argv, milliseconds(5000));
    if (last.exit_code == 0) return last;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return last;
}

void X11Session::end_all() {
  for (auto it = clients_.rbegin(); it != clients_.rend(); ++it) end_child(*it);
  clients_.clear();
  end_child(wm_);
  wm_ = -1;
  end_child(dbus_);
  dbus_ = -1;
  end_child(xvfb_);
  xvfb_ = -1;
  dbus_env_.reset();
  wayland_env_.reset();
  display_env_.reset();
}

}  // namespace vemra::test
