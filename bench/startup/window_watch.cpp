// Times the launcher window becoming viewable on an X display.
//
//   window_watch start [--title T] [--timeout-ms N] -- PROGRAM [ARGS...]
//     starts PROGRAM and prints "viewable_ms=<ms> cpu_ms=<ms> pid=<pid>" once a window of that
//     process (or of one it started; pid is the window's owner) with the title T ("Vemra"; ""
//     for any) is viewable; the program is left running. cpu_ms is the processor time (user +
//     system, all threads, 10 ms ticks) the owner and the started process had used by then: on a
//     loaded machine it shows the work that the wall time hides.
//   window_watch hotkey --pid PID [--title T] [--taps N]
//     with the program resident, hides its window, then N times: a Ctrl double tap through
//     XTest, timed from the second press to the window being viewable ("hotkey_ms=<ms>"),
//     then a double tap that hides it again.
//
// Viewable means the map state of the client window (not its frame) is IsViewable: the window
// and every ancestor up to the root are mapped.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
  std::string title = "Vemra";
  long timeout_ms = 20000;
  pid_t pid = -1;
  int taps = 20;
  std::vector<char*> program;
};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::optional<long> window_pid(Display* display, Window window) {
  static const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success) {
    return std::nullopt;
  }
  std::optional<long> pid;
  if (data != nullptr && count == 1 && format == 32) pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data != nullptr) XFree(data);
  return pid;
}

std::string window_title(Display* display, Window window) {
  static const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  static const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, net_name, 0, 256, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (!title.empty()) return title;
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

// The process itself or one it started (the single-file launcher starts the program as its child).
bool descends_from(long pid, pid_t ancestor) {
  for (int depth = 0; depth < 8 && pid > 1; ++depth) {
    if (pid == ancestor) return true;
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (stat == nullptr) return false;
    long parent = 0;
    const int read = std::fscanf(stat, "%*d (%*[^)]) %*c %ld", &parent);
    std::fclose(stat);
    if (read != 1) return false;
    pid = parent;
  }
  return false;
}

// An empty title matches any.
std::optional<long> target_owner(Display* display, Window window, pid_t pid, const std::string& title) {
  const auto owner = window_pid(display, window);
  if (!owner || !descends_from(*owner, pid)) return std::nullopt;
  if (!title.empty() && window_title(display, window) != title) return std::nullopt;
  return owner;
}

bool is_target(Display* display, Window window, pid_t pid, const std::string& title) {
  return target_owner(display, window, pid, title).has_value();
}

bool viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  return attributes.map_state == IsViewable;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

// User + system time of a process (its threads, ended ones included), in ms; 0 when it is gone.
double cpu_ms(long pid) {
  FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (stat == nullptr) return 0;
  unsigned long user = 0, system = 0;
  const int read = std::fscanf(stat, "%*d (%*[^)]) %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
  std::fclose(stat);
  if (read != 2) return 0;
  return static_cast<double>(user + system) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Waits for X events or a short tick, whichever comes first; drains what arrived.
void wait_tick(Display* display, std::set<Window>* created) {
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  if (XPending(display) == 0) ::poll(&fd, 1, 1);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (created != nullptr && event.type == CreateNotify) {
      created->insert(event.xcreatewindow.window);
      XSelectInput(display, event.xcreatewindow.window, StructureNotifyMask | PropertyChangeMask);
    }
  }
}

// Depth-first through the tree: the client may sit inside a window manager's frame.
std::optional<Window> find_client(Display* display, Window parent, pid_t pid, const std::string& title, int depth) {
  if (is_target(display, parent, pid, title)) return parent;
  if (depth == 0) return std::nullopt;
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) found = find_client(display, children[i], pid, title, depth - 1);
  if (children != nullptr) XFree(children);
  return found;
}

int run_start(const Options& options) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("window_watch: cannot open the display\n", stderr);
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  std::vector<char*> argv = options.program;
  argv.push_back(nullptr);
  pid_t pid = -1;
  const auto started = Clock::now();
  // The program outlives this watcher: its output goes to the error stream, so that a caller
  // reading ours is not held open by it.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "window_watch: cannot start %s\n", argv[0]);
    return 2;
  }
  std::set<Window> created;
  while (ms_since(started) < static_cast<double>(options.timeout_ms)) {
    wait_tick(display, &created);
    for (Window window : created) {
      if (!viewable(display, window)) continue;
      if (const auto owner = target_owner(display, window, pid, options.title)) {
        const double elapsed = ms_since(started);
        const double cpu = cpu_ms(*owner) + (*owner != pid ? cpu_ms(pid) : 0.0);
        std::printf("viewable_ms=%.1f cpu_ms=%.0f pid=%ld\n", elapsed, cpu, *owner);
        std::fflush(stdout);
        XCloseDisplay(display);
        return 0;
      }
    }
  }
  std::fprintf(stderr, "window_watch: no viewable window titled \"%s\" within %ld ms\n", options.title.c_str(),
               options.timeout_ms);
  std::printf("pid=%d\n", static_cast<int>(pid));
  XCloseDisplay(display);
  return 1;
}

void key(Display* display, KeyCode code, bool down) {
  XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
  XFlush(display);
}

bool wait_state(Display* display, Window window, bool want_viewable, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (viewable(display, window) == want_viewable) return true;
    wait_tick(display, nullptr);
  }
  return false;
}

// One double tap; the second press is sent last, the time after it is the caller's.
void double_tap_until_second_press(Display* display, KeyCode ctrl) {
  key(display, ctrl, true);
  std::this_thread::sleep_for(30ms);
  key(display, ctrl, false);
  std::this_thread::sleep_for(80ms);
  key(display, ctrl, true);
}

int run_hotkey(const Options& options) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("window_watch: cannot open the display\n", stderr);
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fputs("window_watch: the display has no XTest\n", stderr);
    return 2;
  }
  const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
  std::optional<Window> window;
  const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeout_ms);
  while (!window && Clock::now() < deadline) {
    window = find_client(display, DefaultRootWindow(display), options.pid, options.title, 3);
    if (!window) std::this_thread::sleep_for(20ms);
  }
  if (!window) {
    std::fprintf(stderr, "window_watch: pid %d has no window titled \"%s\"\n", static_cast<int>(options.pid),
                 options.title.c_str());
    return 1;
  }
  XSelectInput(display, *window, StructureNotifyMask);

  // Hides the window with a double tap; the hotkey thread may not listen yet, so try again.
  auto hide = [&] {
    for (int attempt = 0; attempt < 20 && viewable(display, *window); ++attempt) {
      double_tap_until_second_press(display, ctrl);
      key(display, ctrl, false);
      if (wait_state(display, *window, false, 1500ms)) break;
    }
    std::this_thread::sleep_for(700ms);  // the next tap must not continue this one
    return !viewable(display, *window);
  };
  if (!hide()) {
    std::fputs("window_watch: the window does not hide on a Ctrl double tap\n", stderr);
    return 1;
  }
  int failures = 0;
  for (int tap = 0; tap < options.taps;) {
    double_tap_until_second_press(display, ctrl);
    const auto pressed = Clock::now();
    const bool shown = wait_state(display, *window, true, 3000ms);
    const double elapsed = ms_since(pressed);
    key(display, ctrl, false);
    if (!shown) {
      if (++failures > 5) {
        std::fputs("window_watch: the window does not show on a Ctrl double tap\n", stderr);
        return 1;
      }
      std::this_thread::sleep_for(700ms);
      continue;
    }
    std::printf("hotkey_ms=%.2f\n", elapsed);
    std::fflush(stdout);
    ++tap;
    std::this_thread::sleep_for(300ms);  // the show settles (focus, foreground check)
    if (!hide()) {
      std::fputs("window_watch: the window does not hide on a Ctrl double tap\n", stderr);
      return 1;
    }
  }
  XCloseDisplay(display);
  return 0;
}

int usage() {
  std::fputs(
      "usage: window_watch start [--title T] [--timeout-ms N] -- PROGRAM [ARGS...]\n"
      "       window_watch hotkey --pid PID [--title T] [--taps N] [--timeout-ms N]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  Options options;
  int i = 2;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--title" && has_value) {
      options.title = argv[++i];
    } else if (arg == "--timeout-ms" && has_value) {
      options.timeout_ms = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--pid" && has_value) {
      options.pid = static_cast<pid_t>(std::strtol(argv[++i], nullptr, 10));
    } else if (arg == "--taps" && has_value) {
      options.taps = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
    } else {
      return usage();
    }
  }
  for (; i < argc; ++i) options.program.push_back(argv[i]);
  if (mode == "start" && !options.program.empty()) return run_start(options);
  if (mode == "hotkey" && options.pid > 0) return run_hotkey(options);
  return usage();
}
