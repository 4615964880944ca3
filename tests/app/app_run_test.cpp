// vemra-inner run as a user would: a private X display with a window manager, a temporary
// home with fixture desktop entries, keys sent with xdotool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/x11_session.h"

extern char** environ;

namespace vemra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const fs::path kProgram = fs::path(VEMRA_BINARY_DIR) / "src/app/vemra-inner";

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

template <class F>
bool wait_for(F&& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

// A temporary user: home and XDG folders, no system application folders, one application
// whose program writes a marker file, and a configuration that keeps the window hidden.
class User {
 public:
  User()
      : home_env_("HOME", path("home").c_str()),
        config_env_("XDG_CONFIG_HOME", path("home/.config").c_str()),
        data_env_("XDG_DATA_HOME", path("home/.local/share").c_str()),
        cache_env_("XDG_CACHE_HOME", path("home/.cache").c_str()),
        data_dirs_env_("XDG_DATA_DIRS", path("system-share").c_str()),
        runtime_env_("XDG_RUNTIME_DIR", path("runtime").c_str()),
        qpa_env_("QT_QPA_PLATFORM", "xcb"),
        backend_env_("QT_QUICK_BACKEND", "software"),
        portable_env_("VEMRA_PORTABLE_DIR", nullptr) {
    fs::create_directories(path("system-share/applications"));
    fs::create_directories(path("home/Desktop"));
    fs::create_directories(path("runtime"));
    ::chmod(path("runtime").c_str(), 0700);
    const fs::path script = path("bin/zebra-marker");
    write(script, "#!/bin/sh\necho launched > '" + marker().string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    write(path("home/.local/share/applications/zebra-marker.desktop"),
          "[Desktop Entry]\nType=Application\nName=Zebra Marker\nExec=" + script.string() + "\n");
    write(config_path(), "{\n  \"show_on_startup\": false\n}\n");
  }

  fs::path path(const std::string& sub) const { return dir_.path() / sub; }
  fs::path marker() const { return path("launched.txt"); }
  fs::path config_path() const { return path("home/.config/vemra/config.json"); }
  fs::path history_path() const { return path("home/.config/vemra/history.json"); }

 private:
  TempDir dir_;
  ScopedEnv home_env_, config_env_, data_env_, cache_env_, data_dirs_env_, runtime_env_, qpa_env_, backend_env_,
      portable_env_;
};

// vemra-inner, started in a process group of its own with its error stream in a file. It is ended
// (SIGTERM, then SIGKILL for the group) on every way out of a test, a failed assertion included:
// a program left running would hold the test runner's output pipe, and the runner waits for it.
class Program {
 public:
  explicit Program(fs::path error_file) : error_file_(std::move(error_file)) {
    std::string program = kProgram.string();
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, error_file_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (::posix_spawn(&pid_, program.c_str(), &actions, &attr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  ~Program() {
    if (pid_ > 0) terminate(30s);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  std::string errors() const { return read_file(error_file_); }

  // True while it has not ended (checked without reaping it).
  bool running() const {
    siginfo_t info{};
    return pid_ > 0 && ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }

  // The exit code, or -1 when it did not end in time (its group is killed then) or ended by a
  // signal. It is reaped only here, after its group was signalled: its id is never reused under us.
  int wait_exit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    const bool ended = wait_for([&] { return !running(); }, timeout);
    ::kill(-pid_, SIGKILL);  // what it started, or itself when it did not end in time
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int terminate(std::chrono::milliseconds timeout) {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    return wait_exit(timeout);
  }

 private:
  fs::path error_file_;
  pid_t pid_ = -1;
};

// Its window exists (mapped or not).
bool window_made(X11Session& x, pid_t pid) {
  return x.run({"xdotool", "search", "--pid", std::to_string(pid)}, 5s).exit_code == 0;
}

bool window_visible(X11Session& x, pid_t pid) {
  return x.run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, 5s).exit_code == 0;
}

// The window that has the keyboard focus belongs to the program.
bool has_focus(X11Session& x, pid_t pid) {
  return x.run({"xdotool", "getactivewindow", "getwindowpid"}, 5s).out == std::to_string(pid) + "\n";
}

// Shown and given the keyboard focus: what typing into the launcher needs.
bool ready_for_keys(X11Session& x, pid_t pid) { return window_visible(x, pid) && has_focus(x, pid); }

// Taps Ctrl twice until the launcher shows, then waits for it to have the keyboard focus; false
// when it shows but never gets the focus. The hotkey thread arms a moment after start, so a tap
// can go unheard; each tap waits longer for the show than the last, as a second tap would hide a
// slow show again (and when one did, the launcher is shown once more).
bool show_with_hotkey(X11Session& x, pid_t pid) {
  const auto deadline = Clock::now() + 60s;
  for (auto patience = 2s; Clock::now() < deadline; patience += 2s) {
    if (window_visible(x, pid)) {
      wait_for([&] { return has_focus(x, pid) || !window_visible(x, pid); }, 30s);
      if (window_visible(x, pid)) return has_focus(x, pid);
    }
    x.run({"xdotool", "key", "--delay", "60", "Control_L", "Control_L"});
    wait_for([&] { return window_visible(x, pid); }, patience);
  }
  return false;
}

// What the test saw of the program's windows, for a failure message.
std::string window_report(X11Session& x, pid_t pid) {
  return std::string("visible: ") + (window_visible(x, pid) ? "yes" : "no") +
         ", focused: " + (has_focus(x, pid) ? "yes" : "no") + "\n";
}

// Replaces the launcher's text with `text` and presses Enter, once the launcher is shown with the
// focus (shown by the hotkey when hidden); false when it cannot be made so.
bool type_and_enter(X11Session& x, pid_t pid, const std::string& text) {
  if (!ready_for_keys(x, pid) && !show_with_hotkey(x, pid)) return false;
  x.run({"xdotool", "key", "ctrl+a", "BackSpace"});
  x.run({"xdotool", "type", "--delay", "40", text});
  x.run({"xdotool", "key", "Return"});
  return true;
}

// The background discovery has written its index, and the index holds `name`.
bool indexed(const User& user, const std::string& name) {
  std::error_code error;
  for (fs::directory_iterator it(user.path("home/.cache/Vemra"), error), end; !error && it != end;
       it.increment(error)) {
    const std::string file = it->path().filename().string();
    if (file.starts_with("app-index") && read_file(it->path()).find(name) != std::string::npos) return true;
  }
  return false;
}

TEST(AppRun, HotkeyShowsLauncherTypingSearchesAndEnterLaunches) {
  // The window manager starts before the user's folders replace the system's.
  X11Session x({.window_manager = true});
  User user;
  Program program(user.path("errors.txt"));
  ASSERT_TRUE(program.started());
  const pid_t pid = program.pid();

  // The window stays hidden at start (show_on_startup off) until the double tap of Ctrl.
  ASSERT_TRUE(wait_for([&] { return window_made(x, pid); }, 30s)) << "no window was made\n" << program.errors();
  EXPECT_FALSE(window_visible(x, pid));
  ASSERT_TRUE(show_with_hotkey(x, pid)) << "the launcher never appeared with the focus\n"
                                        << window_report(x, pid) << program.errors();

  // The application index comes from discovery in the background.
  ASSERT_TRUE(wait_for([&] { return indexed(user, "Zebra Marker"); }, 60s)) << "the application was never indexed\n"
                                                                           << program.errors();
  // Enter before the answer to the typed text waits for that answer. The index reaches the
  // search a moment after it is saved, so an answer without the row is retyped.
  bool launched = false;
  const auto deadline = Clock::now() + 120s;
  while (!launched && Clock::now() < deadline) {
    ASSERT_TRUE(type_and_enter(x, pid, "zebra mark"))
        << "the launcher never appeared again with the focus\n" << window_report(x, pid) << program.errors();
    // A launch hides the window first; its program writes the marker a moment later.
    launched = wait_for([&] { return fs::exists(user.marker()) || !window_visible(x, pid); }, 10s) &&
               wait_for([&] { return fs::exists(user.marker()); }, 30s);
  }
  ASSERT_TRUE(launched) << "Enter did not start the fixture application\n" << window_report(x, pid) << program.errors();
  EXPECT_EQ(read_file(user.marker()), "launched\n");
  // A successful launch hides the window.
  EXPECT_TRUE(wait_for([&] { return !window_visible(x, pid); }, 30s));

  // A second instance leaves at once with 0, and the first keeps running.
  Program second(user.path("second-errors.txt"));
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.wait_exit(60s), 0) << second.errors();
  EXPECT_TRUE(program.running());

  // SIGTERM ends the run cleanly, with the launch saved in the usage history.
  EXPECT_EQ(program.terminate(30s), 0) << program.errors();
  ASSERT_TRUE(fs::exists(user.history_path()));
  EXPECT_NE(read_file(user.history_path()).find("zebra-marker"), std::string::npos);
  // The first start wrote the normalised configuration back.
  EXPECT_NE(read_file(user.config_path()).find("\"hotkey\""), std::string::npos);
}

// The top-left positions ("x,y") of the program's visible windows.
std::vector<std::string> visible_window_positions(X11Session& x, pid_t pid) {
  std::istringstream ids(x.run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, 5s).out);
  std::vector<std::string> positions;
  for (std::string id; std::getline(ids, id);) {
    const std::string info = x.run({"xwininfo", "-id", id}, 5s).out;
    auto number_after = [&](const std::string& label) {
      const std::size_t at = info.find(label);
      return at == std::string::npos ? std::string("?") : std::to_string(std::atoi(info.c_str() + at + label.size()));
    };
    positions.push_back(number_after("Absolute upper-left X:") + "," + number_after("Absolute upper-left Y:"));
  }
  return positions;
}

// The launcher shown at start has the focus; the first right click on the tray icon opens the
// tray menu, which stays open although the launcher hides as it loses the focus, and works.
TEST(AppRun, FirstRightClickOnTheTrayIconOpensItsMenuWhileTheLauncherShows) {
  X11Session x({.window_manager = true});
  User user;
  write(user.config_path(), "{\n  \"show_on_startup\": true\n}\n");
  // A tray in the top left corner; its first icon sits at about (12, 12).
  x.spawn({"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "120", "--heighttype",
           "pixel", "--height", "24", "--SetDockType", "true", "--expand", "false"});
  ASSERT_TRUE(x.wait_until_succeeds({"xdotool", "search", "--onlyvisible", "--class", "trayer"}, 30s));
  Program program(user.path("errors.txt"));
  ASSERT_TRUE(program.started());
  const pid_t pid = program.pid();
  // The launcher and the embedded tray icon are shown, and the launcher has the focus.
  ASSERT_TRUE(wait_for([&] { return visible_window_positions(x, pid).size() == 2; }, 60s)) << program.errors();
  ASSERT_TRUE(wait_for([&] {
    return x.run({"xdotool", "getactivewindow", "getwindowpid"}, 5s).out == std::to_string(pid) + "\n";
  }, 30s)) << program.errors();

  x.run({"xdotool", "mousemove", "12", "12", "click", "3"});
  // The menu opens at the pointer; the launcher hides. Then the menu is still there.
  auto menu_shown = [&] {
    const auto positions = visible_window_positions(x, pid);
    return std::find(positions.begin(), positions.end(), "12,12") != positions.end();
  };
  ASSERT_TRUE(wait_for([&] { return menu_shown() && visible_window_positions(x, pid).size() == 2; }, 30s))
      << program.errors();
  // Its first entry, "Settings", opens the settings window.
  x.run({"xdotool", "mousemove", "40", "22", "click", "1"});
  EXPECT_TRUE(x.wait_until_succeeds(
      {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "Vemra Settings"}, 30s))
      << program.errors();
  EXPECT_EQ(program.terminate(30s), 0) << program.errors();
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

Rect window_rect(X11Session& x, const std::string& id) {
  const std::string info = x.run({"xwininfo", "-id", id}, 5s).out;
  auto number_after = [&](const std::string& label) {
    const std::size_t at = info.find(label);
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + label.size());
  };
  return {number_after("Absolute upper-left X:"), number_after("Absolute upper-left Y:"), number_after("Width:"),
          number_after("Height:")};
}

// The largest of the program's visible windows whose name matches `name` (all when empty) and
// that is larger than a tray icon (which xdotool finds by the settings window's name too); ""
// when none.
std::string visible_window(X11Session& x, pid_t pid, const std::string& name = "") {
  std::vector<std::string> argv{"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)};
  if (!name.empty()) argv.insert(argv.end(), {"--name", name});
  std::istringstream ids(x.run(argv, 5s).out);
  std::string largest;
  long largest_area = 64 * 64;
  for (std::string id; std::getline(ids, id);) {
    const Rect r = window_rect(x, id);
    if (static_cast<long>(r.width) * r.height > largest_area) {
      largest_area = static_cast<long>(r.width) * r.height;
      largest = id;
    }
  }
  return largest;
}

// What the X server shows on the screen (not what the program rendered for itself): RGB rows.
struct Screen {
  int width = 0, height = 0;
  std::string rgb;
  const char* at(int px, int py) const { return rgb.data() + (static_cast<std::size_t>(py) * width + px) * 3; }
};

Screen grab_screen(X11Session& x, const fs::path& file) {
  Screen screen;
  fs::remove(file);
  if (x.run({"import", "-window", "root", "-depth", "8", "ppm:" + file.string()}, 30s).exit_code != 0) return screen;
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int max_value = 0;
  in >> magic >> screen.width >> screen.height >> max_value;
  in.get();
  if (magic != "P6" || max_value != 255 || screen.width <= 0 || screen.height <= 0) return {};
  screen.rgb.resize(static_cast<std::size_t>(screen.width) * screen.height * 3);
  in.read(screen.rgb.data(), static_cast<std::streamsize>(screen.rgb.size()));
  return in ? screen : Screen{};
}

// The share of the window's pixels that are drawn: not the black of the bare screen under it.
double drawn_share(const Screen& s, const Rect& r) {
  if (r.width <= 0 || r.height <= 0 || r.x < 0 || r.y < 0 || r.x + r.width > s.width || r.y + r.height > s.height)
    return 0;
  long drawn = 0;
  for (int py = r.y; py < r.y + r.height; ++py)
    for (int px = r.x; px < r.x + r.width; ++px) {
      const char* p = s.at(px, py);
      if (p[0] != 0 || p[1] != 0 || p[2] != 0) ++drawn;
    }
  return static_cast<double>(drawn) / (static_cast<double>(r.width) * r.height);
}

// The share of the pixels that two grabs of a window of the same size show alike (a blinking
// cursor differs).
double same_share(const Screen& a, const Rect& ra, const Screen& b, const Rect& rb) {
  if (ra.width != rb.width || ra.height != rb.height || drawn_share(a, ra) == 0 || drawn_share(b, rb) == 0) return 0;
  long same = 0;
  for (int py = 0; py < ra.height; ++py)
    for (int px = 0; px < ra.width; ++px)
      if (std::equal(a.at(ra.x + px, ra.y + py), a.at(ra.x + px, ra.y + py) + 3, b.at(rb.x + px, rb.y + py))) ++same;
  return static_cast<double>(same) / (static_cast<double>(ra.width) * ra.height);
}

bool active(X11Session& x, const std::string& id) {
  return !id.empty() && x.run({"xdotool", "getactivewindow"}, 5s).out == id + "\n";
}

// Alt+F4 once the window has the focus: openbox asks it to close (WM_DELETE_WINDOW).
bool close_by_window_manager(X11Session& x, const std::string& id) {
  if (!wait_for([&] { return active(x, id); }, 30s)) return false;
  x.run({"xdotool", "key", "alt+F4"});
  return true;
}

// Shown, `window` is drawn as at its first show; the grabs are kept under `name` for a failure.
struct Look {
  Screen screen;
  Rect rect;
};
bool drawn_whole(X11Session& x, pid_t pid, const std::string& name, const fs::path& file, Look& look) {
  return wait_for([&] {
    const std::string id = visible_window(x, pid, name);
    if (id.empty()) return false;
    look.rect = window_rect(x, id);
    look.screen = grab_screen(x, file);
    return drawn_share(look.screen, look.rect) > 0.9;
  }, 30s);
}
bool drawn_as_before(X11Session& x, pid_t pid, const std::string& name, const fs::path& file, const Look& before) {
  return wait_for([&] {
    const std::string id = visible_window(x, pid, name);
    if (id.empty()) return false;
    const Rect rect = window_rect(x, id);
    return same_share(before.screen, before.rect, grab_screen(x, file), rect) > 0.9;
  }, 30s);
}

// Alt+F4 on the launcher hides it as Escape does; the hotkey shows it again, drawn whole on a
// screen without a compositor, and it still takes keys.
TEST(AppRun, ALauncherClosedByTheWindowManagerShowsWholeAgain) {
  X11Session x({.window_manager = true});
  User user;
  Program program(user.path("errors.txt"));
  ASSERT_TRUE(program.started());
  const pid_t pid = program.pid();
  ASSERT_TRUE(wait_for([&] { return window_made(x, pid); }, 30s)) << program.errors();
  ASSERT_TRUE(show_with_hotkey(x, pid)) << window_report(x, pid) << program.errors();
  Look first;
  ASSERT_TRUE(drawn_whole(x, pid, "", user.path("first.ppm"), first)) << program.errors();

  ASSERT_TRUE(close_by_window_manager(x, visible_window(x, pid)));
  ASSERT_TRUE(wait_for([&] { return !window_visible(x, pid); }, 30s)) << "the close request did not hide it";
  EXPECT_TRUE(program.running());
  ASSERT_TRUE(show_with_hotkey(x, pid)) << window_report(x, pid) << program.errors();
  EXPECT_TRUE(drawn_as_before(x, pid, "", user.path("again.ppm"), first))
      << "the launcher shown again is not drawn as it was\n" << program.errors();
  // Escape hides it as before; one tap pair shows it again.
  x.run({"xdotool", "key", "Escape"});
  EXPECT_TRUE(wait_for([&] { return !window_visible(x, pid); }, 30s));
  // Its end may take a while on a busy machine.
  EXPECT_EQ(program.terminate(120s), 0) << program.errors();
}

// A tray in the top left corner, its first icon at about (12, 12); false when it never shows.
bool start_tray(X11Session& x) {
  x.spawn({"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "120", "--heighttype",
           "pixel", "--height", "24", "--SetDockType", "true", "--expand", "false"});
  return x.wait_until_succeeds({"xdotool", "search", "--onlyvisible", "--class", "trayer"}, 30s);
}

// The tray menu's top left corner is at the pointer: (12, 12).
bool tray_menu_shown(X11Session& x, pid_t pid) {
  const auto positions = visible_window_positions(x, pid);
  return std::find(positions.begin(), positions.end(), "12,12") != positions.end();
}

// Right-clicks the tray icon until its menu shows, then chooses "Settings" and waits for the
// settings window.
bool open_settings_from_tray(X11Session& x, pid_t pid) {
  if (!wait_for([&] {
        if (!tray_menu_shown(x, pid)) x.run({"xdotool", "mousemove", "12", "12", "click", "3"});
        return wait_for([&] { return tray_menu_shown(x, pid); }, 3s);
      }, 60s))
    return false;
  x.run({"xdotool", "mousemove", "40", "22", "click", "1"});
  return wait_for([&] { return !visible_window(x, pid, "Vemra Settings").empty(); }, 30s);
}

// Alt+F4 on the settings window closes it as its own button does; opened again it is drawn whole.
// With it open and focused, the tray menu's first right click opens the menu with the keyboard:
// Escape closes the menu and leaves the settings window.
TEST(AppRun, ASettingsWindowClosedByTheWindowManagerShowsWholeAgainAndTheTrayMenuTakesKeys) {
  X11Session x({.window_manager = true});
  User user;
  ASSERT_TRUE(start_tray(x));
  Program program(user.path("errors.txt"));
  ASSERT_TRUE(program.started());
  const pid_t pid = program.pid();
  ASSERT_TRUE(wait_for([&] { return visible_window_positions(x, pid).size() == 1; }, 60s)) << program.errors();
  ASSERT_TRUE(open_settings_from_tray(x, pid)) << program.errors();
  Look first;
  ASSERT_TRUE(drawn_whole(x, pid, "Vemra Settings", user.path("first.ppm"), first)) << program.errors();

  // A click where the sidebar is empty gives it the focus.
  x.run({"xdotool", "mousemove", "250", "690", "click", "1"});
  ASSERT_TRUE(close_by_window_manager(x, visible_window(x, pid, "Vemra Settings")));
  ASSERT_TRUE(wait_for([&] { return visible_window(x, pid, "Vemra Settings").empty(); }, 30s))
      << "the close request did not close it";
  EXPECT_TRUE(program.running());
  ASSERT_TRUE(open_settings_from_tray(x, pid)) << program.errors();
  EXPECT_TRUE(drawn_as_before(x, pid, "Vemra Settings", user.path("again.ppm"), first))
      << "the settings window opened again is not drawn as it was\n" << program.errors();

  const std::string settings = visible_window(x, pid, "Vemra Settings");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    x.run({"xdotool", "mousemove", "250", "690", "click", "1"});  // into the settings window
    ASSERT_TRUE(wait_for([&] { return active(x, settings); }, 30s));
    x.run({"xdotool", "mousemove", "12", "12", "click", "3"});
    ASSERT_TRUE(wait_for([&] { return tray_menu_shown(x, pid); }, 30s)) << "no menu at the first right click";
    x.run({"xdotool", "key", "Escape"});
    EXPECT_TRUE(wait_for([&] { return !tray_menu_shown(x, pid); }, 30s)) << "Escape did not reach the menu";
    EXPECT_FALSE(visible_window(x, pid, "Vemra Settings").empty());
  }
  // Its end may take a while on a busy machine.
  EXPECT_EQ(program.terminate(120s), 0) << program.errors();
}

TEST(AppRun, DamagedConfigurationIsLeftAsItIs) {
  X11Session x({.window_manager = true});
  User user;
  write(user.config_path(), "{ not json");
  Program program(user.path("errors.txt"));
  ASSERT_TRUE(program.started());
  // Defaults stand in, so the window shows at start.
  EXPECT_TRUE(wait_for([&] { return window_visible(x, program.pid()); }, 30s)) << program.errors();
  EXPECT_EQ(program.terminate(30s), 0) << program.errors();
  EXPECT_EQ(read_file(user.config_path()), "{ not json");
}

// A FIFO in place of the settings or the history would block a reading open for ever; the start
// goes on with defaults and an empty history, says so, and leaves both where they are. Temporary
// files of saves cut short by a kill are cleared from our own folders.
TEST(AppRun, FifosInPlaceOfSettingsAndHistoryDoNotHoldUpTheStart) {
  X11Session x({.window_manager = true});
  User user;
  fs::remove(user.config_path());
  ASSERT_EQ(::mkfifo(user.config_path().c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(user.history_path().c_str(), 0600), 0);
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ::waitpid(ended, nullptr, 0);
  const fs::path stale_config = user.config_path().parent_path() / (".config.json." + std::to_string(ended) + ".4.tmp");
  const fs::path stale_cache = user.path("home/.cache/Vemra") / (".app-index-v11.json." + std::to_string(ended) + ".9.tmp");
  write(stale_config, "{\"half\":");
  write(stale_cache, "{\"half\":");

  const fs::path errors = user.path("errors.txt");
  Program program(errors);
  ASSERT_TRUE(program.started());
  EXPECT_TRUE(wait_for([&] { return window_visible(x, program.pid()); }, 30s)) << read_file(errors);
  EXPECT_TRUE(wait_for([&] { return read_file(errors).find("ranking history") != std::string::npos; }, 30s));
  const std::string lines = read_file(errors);
  EXPECT_NE(lines.find("could not load configuration: read configuration " + user.config_path().string() +
                       ": not a regular file (a FIFO); using defaults\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("could not read ranking history " + user.history_path().string() +
                       ": not a regular file (a FIFO)"),
            std::string::npos)
      << lines;
  EXPECT_FALSE(fs::exists(stale_config));
  EXPECT_FALSE(fs::exists(stale_cache));
  EXPECT_EQ(program.terminate(30s), 0) << read_file(errors);
  EXPECT_TRUE(fs::is_fifo(user.config_path()));
}

// A plugin of the user's whose result's action leaves its mark in the plugin's storage.
void write_bell_ringer(const User& user) {
  const fs::path plugin = user.path("home/.local/share/Vemra/plugins/bell-ringer");
  write(plugin / "manifest.json", R"({"id":"bell-ringer","name":"Bell Ringer","entry_point":"main.lua"})");
  write(plugin / "main.lua", R"(
    vemra.on('query', function(q, ctx)
      if not q:find('bellring') then return {request_id = ctx.request_id, items = {}} end
      return {request_id = ctx.request_id,
              items = {{id = 'tower', title = 'Bellringer Tower', actions = {{id = 'ring'}}}}}
    end)
    vemra.on('execute', function(item_id, action_id, ctx)
      vemra.storage_write('rung', {item = item_id, action = action_id})
      return {request_id = ctx.request_id, title = 'Rung'}
    end)
  )");
}

// Types `word` into the shown launcher and presses Enter until the plugin action it leads to has
// left `mark` (a storage key) in some plugin's storage; gives what was stored.
std::string run_plugin_action(X11Session& x, pid_t pid, const User& user, const std::string& word,
                              const std::string& mark) {
  const fs::path storage = user.path("home/.local/share/Vemra/plugin-data");
  auto stored = [&] {
    std::error_code error;
    for (fs::recursive_directory_iterator it(storage, error), end; !error && it != end; it.increment(error)) {
      if (it->path().filename() == mark + ".json") return read_file(it->path());
    }
    return std::string();
  };
  // Enter before the answer waits for it; an answer without the plugin's row (the plugin still
  // starting) is retyped.
  const auto deadline = Clock::now() + 120s;
  while (stored().empty() && Clock::now() < deadline) {
    if (!type_and_enter(x, pid, word)) break;
    wait_for([&] { return !stored().empty(); }, 10s);
  }
  return stored();
}

std::string ring_the_bell(X11Session& x, pid_t pid, const User& user) {
  return run_plugin_action(x, pid, user, "bellringer", "rung");
}

// A user's own plugin is found at start, answers the typed text, and Enter on its result runs the
// plugin's action, which leaves its mark in the plugin's storage.
TEST(AppRun, UserPluginAnswersAndEnterRunsItsAction) {
  X11Session x({.window_manager = true});
  User user;
  write(user.config_path(), "{\n  \"show_on_startup\": true\n}\n");
  write_bell_ringer(user);
  Program program(user.path("errors.txt"));
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(wait_for([&] { return window_visible(x, program.pid()); }, 30s)) << program.errors();

  const std::string stored = ring_the_bell(x, program.pid(), user);
  EXPECT_NE(stored.find("\"action\":\"ring\""), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"item\":\"tower\""), std::string::npos) << stored;
  EXPECT_EQ(program.terminate(30s), 0) << program.errors();
}

// Plugins that loop at start, read from FIFOs, loop inside pcall on every query or in an action, run
// C code no interrupt reaches, or try to end the program: the window still shows, the good plugin
// still answers, and SIGTERM still ends it.
TEST(AppRun, MisbehavingPluginsHoldNeitherStartNorTheOthers) {
  X11Session x({.window_manager = true});
  User user;
  write(user.config_path(), "{\n  \"show_on_startup\": true\n}\n");
  write_bell_ringer(user);
  const fs::path root = user.path("home/.local/share/Vemra/plugins");
  auto add = [&](const std::string& id, const std::string& lua) {
    write(root / id / "manifest.json", R"({"id":")" + id + R"(","name":")" + id + R"(","entry_point":"main.lua"})");
    write(root / id / "main.lua", lua);
  };
  add("looping-chunk", "while true do pcall(function() while true do end end) end");
  add("looping-init", "vemra.on('initialize', function() while true do pcall(function() while true do end end) end end)");
  add("catching-query", "vemra.on('query', function() while true do pcall(function() while true do end end) end end)");
  add("exiting", "vemra.on('query', function() os.exit(3) end)");
  // Work the instruction hook cannot stop: C code at start and in queries, a finaliser offered
  // through a host-made array, string.rep loops.
  add("stuck-chunk", "local s = string.rep('a', 200000) string.find(s, '.-.-.-.-b')");
  add("stuck-query", "local s = string.rep('a', 200000) vemra.on('query', function() string.find(s, '.-.-.-.-b') end)");
  add("finalising", R"(
    vemra.storage_write('a', {1, 2})
    pcall(function() getmetatable(vemra.storage_read('a')).__gc = function() while true do end end end)
    for i = 1, 1000 do local a = vemra.storage_read('a') end
    collectgarbage())");
  add("growing", "vemra.on('query', function() while true do local s = string.rep('x', 16 * 1024 * 1024) end end)");
  // This action loops past its budget.
  add("spinning-action", R"(
    vemra.on('query', function(q, ctx)
      if not q:find('spinwheel') then return {request_id = ctx.request_id, items = {}} end
      return {request_id = ctx.request_id, items = {{id = 'wheel', title = 'Spinwheel', actions = {{id = 'spin'}}}}}
    end)
    vemra.on('execute', function()
      vemra.storage_write('spinning', {})
      while true do pcall(function() while true do end end) end
    end))");
  add("fifo-entry", "");
  fs::remove(root / "fifo-entry/main.lua");
  ASSERT_EQ(::mkfifo((root / "fifo-entry/main.lua").c_str(), 0600), 0);
  add("fifo-manifest", "");
  fs::remove(root / "fifo-manifest/manifest.json");
  ASSERT_EQ(::mkfifo((root / "fifo-manifest/manifest.json").c_str(), 0600), 0);

  Program program(user.path("errors.txt"));
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(wait_for([&] { return window_visible(x, program.pid()); }, 30s)) << program.errors();

  const std::string stored = ring_the_bell(x, program.pid(), user);
  EXPECT_NE(stored.find("\"action\":\"ring\""), std::string::npos) << stored << program.errors();
  // SIGTERM while an action loops: the plugin is stopped and the program still ends cleanly.
  EXPECT_FALSE(run_plugin_action(x, program.pid(), user, "spinwheel", "spinning").empty()) << program.errors();
  EXPECT_EQ(program.terminate(30s), 0) << program.errors();
}

}  // namespace
}  // namespace vemra::test
