// A private X display for a test: Xvfb on a free display (no TCP), optionally a window manager
// (openbox) and a D-Bus session bus of its own. DISPLAY (and DBUS_SESSION_BUS_ADDRESS) point
// at it while the object lives; everything it started is ended and waited for at the end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vemra::test {

struct X11SessionOptions {
  bool window_manager = false;  // openbox, managing windows before the constructor returns
  bool private_dbus = false;    // a session bus without service activation; else no bus at all
  int width = 1280;
  int height = 800;
};

class X11Session {
 public:
  // Throws std::runtime_error when the display (or what was asked for) cannot be started.
  explicit X11Session(X11SessionOptions options = {});
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  const std::string& display() const { return display_; }          // ":N"
  const std::string& dbus_address() const { return dbus_address_; }  // empty without a bus

  // Starts a program (looked up on PATH) on the display; it is ended with the session at the
  // latest. Throws when it cannot be started.
  pid_t spawn(const std::vector<std::string>& argv);
  // Ends a program started with spawn and waits for it.
  void stop(pid_t pid);

  struct RunResult {
    int exit_code = -1;  // -1 when it did not end in time or was killed by a signal
    std::string out;     // what it wrote on stdout
  };
  // Runs a program to its end (killed after the time-out).
  RunResult run(const std::vector<std::string>& argv,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Polls `argv` until it exits with 0; false when it never does within the time-out.
  bool wait_until_succeeds(const std::vector<std::string>& argv,
                           std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The same, answering the run that succeeded (or the last one, when none did). For a search
  // of windows: a single `xdotool search --sync` dies with BadWindow when a window it lists goes
  // away meanwhile.
  RunResult run_until_succeeds(const std::vector<std::string>& argv,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  void start_xvfb(const X11SessionOptions& options);
  void start_dbus();
  void start_window_manager();
  void end_all();

  TempDir dir_;
  std::string display_;
  std::string dbus_address_;
  pid_t xvfb_ = -1;
  pid_t dbus_ = -1;
  pid_t wm_ = -1;
  std::vector<pid_t> clients_;
  std::unique_ptr<ScopedEnv> display_env_;
  std::unique_ptr<ScopedEnv> wayland_env_;
  std::unique_ptr<ScopedEnv> dbus_env_;
};

}  // namespace vemra::test
