#include "platform/linux/hotkey_x11_p.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/stderr_file.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/x11_session.h"

namespace vemra::platform::linux_desktop {
namespace {

using namespace std::chrono_literals;

struct HotkeyThread {
  std::unique_ptr<PlatformThreads> threads;
  HotkeyThreadChannels channels;

  explicit HotkeyThread(std::string text) {
    auto created = PlatformThreads::create();
    if (!created) throw std::runtime_error(created.error().chain());
    threads = std::move(created).value();
    channels = start_hotkey_and_theme_threads(std::move(text), *threads, nullptr, run_hotkey_thread);
  }
  ~HotkeyThread() { threads->stop(); }

  // Waits (generously) for `expected` toggles, then a moment longer for any extra one.
  int toggles(int expected) {
    int n = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (n < expected) {
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= 0ms) return n;
      auto r = channels.events.recv_timeout(left);
      if (r && *r.item == PlatformEvent::Toggle) ++n;
    }
    return n + toggles_within(500ms);
  }

  // Toggles that arrive within `window`.
  int toggles_within(std::chrono::milliseconds window) {
    int n = 0;
    const auto deadline = std::chrono::steady_clock::now() + window;
    while (true) {
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= 0ms) return n;
      auto r = channels.events.recv_timeout(left);
      if (r && *r.item == PlatformEvent::Toggle) ++n;
    }
  }
};

// Presses `keys` (xdotool arguments) until a Toggle arrives: the grab or the raw key
// selection is in place from then on.
bool press_until_toggle(test::X11Session& x, HotkeyThread& hotkey, const std::vector<std::string>& xdotool_args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), xdotool_args.begin(), xdotool_args.end());
  for (int attempt = 0; attempt < 40; ++attempt) {
    x.run(argv);
    if (hotkey.toggles_within(500ms) > 0) return true;
  }
  return false;
}

const std::vector<std::string> kTap = {"keydown", "Control_L", "keyup", "Control_L"};

std::vector<std::string> taps(int n) {
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) args.insert(args.end(), kTap.begin(), kTap.end());
  return args;
}

TEST(HotkeyX11, CombinationPressReachesToggleAndNewTextReArms) {
  test::X11Session x;
  HotkeyThread hotkey("Alt+Space");
  ASSERT_TRUE(press_until_toggle(x, hotkey, {"key", "alt+space"}));
  // With Num Lock on the grab still holds.
  x.run({"xdotool", "key", "Num_Lock"});
  x.run({"xdotool", "key", "alt+space"});
  EXPECT_EQ(hotkey.toggles(1), 1);
  x.run({"xdotool", "key", "Num_Lock"});

  ASSERT_TRUE(hotkey.channels.hotkey_text_sender.send("Ctrl+Shift+F7"));
  ASSERT_TRUE(press_until_toggle(x, hotkey, {"key", "ctrl+shift+F7"}));
  x.run({"xdotool", "key", "alt+space"});  // the old combination is released
  EXPECT_EQ(hotkey.toggles_within(1000ms), 0);
}

TEST(HotkeyX11, DoubleTapOfCtrlReachesToggle) {
  test::X11Session x;
  HotkeyThread hotkey("Ctrl+Ctrl");
  ASSERT_TRUE(press_until_toggle(x, hotkey, taps(2)));
  std::this_thread::sleep_for(700ms);  // the next taps start a new pair
  x.run({"xdotool", "keydown", "Control_L", "keyup", "Control_L", "key", "c", "keydown", "Control_L",
         "keyup", "Control_L"});
  EXPECT_EQ(hotkey.toggles_within(1000ms), 0) << "a key between the taps";
  std::this_thread::sleep_for(700ms);
  x.run({"xdotool", "keydown", "Control_L", "keyup", "Control_L", "sleep", "0.9", "keydown", "Control_L",
         "keyup", "Control_L"});
  EXPECT_EQ(hotkey.toggles_within(1000ms), 0) << "taps too far apart";
  std::this_thread::sleep_for(700ms);
  std::vector<std::string> three{"xdotool"};
  for (auto& a : taps(3)) three.push_back(a);
  x.run(three);
  EXPECT_EQ(hotkey.toggles(1), 1) << "three taps";
  std::this_thread::sleep_for(700ms);
  std::vector<std::string> four{"xdotool"};
  for (auto& a : taps(4)) four.push_back(a);
  x.run(four);
  EXPECT_EQ(hotkey.toggles(2), 2) << "four taps";
  std::this_thread::sleep_for(700ms);
  // Held long enough for the server's key repeat to start.
  x.run({"xdotool", "keydown", "Control_L", "keyup", "Control_L", "keydown", "Control_L", "sleep", "1.5",
         "keyup", "Control_L"});
  EXPECT_EQ(hotkey.toggles(1), 1) << "tap, then held";
}

// Paused (a settings field records a hotkey), neither the double tap nor a combination shows
// the launcher; a text sent meanwhile is the one armed at the resume.
TEST(HotkeyX11, APausedHotkeyIsDeafAndTheResumeArmsTheTextSentMeanwhile) {
  test::X11Session x;
  HotkeyThread hotkey("Ctrl+Ctrl");
  ASSERT_TRUE(press_until_toggle(x, hotkey, taps(2)));
  // The pause is queued before the keys reach the server, and the thread reads it first.
  ASSERT_TRUE(hotkey.channels.hotkey_pause_sender.send(true));
  std::vector<std::string> two{"xdotool"};
  for (auto& a : taps(2)) two.push_back(a);
  x.run(two);
  EXPECT_EQ(hotkey.toggles_within(1000ms), 0) << "the double tap while paused";

  ASSERT_TRUE(hotkey.channels.hotkey_text_sender.send("Alt+F6"));
  x.run({"xdotool", "key", "alt+F6"});
  EXPECT_EQ(hotkey.toggles_within(1000ms), 0) << "the new text is not armed while paused";
  ASSERT_TRUE(hotkey.channels.hotkey_pause_sender.send(false));
  ASSERT_TRUE(press_until_toggle(x, hotkey, {"key", "alt+F6"}));
  x.run(two);
  EXPECT_EQ(hotkey.toggles_within(1000ms), 0) << "the double tap was replaced";
}

TEST(HotkeyX11, CombinationTakenByAnotherClientGivesConflictMessage) {
  test::X11Session x;
  HotkeyThread first("Alt+F5");  // its own X connection: to the server another client
  ASSERT_TRUE(press_until_toggle(x, first, {"key", "alt+F5"}));
  const std::string conflict =
      "could not register global hotkey Alt+F5: already registered by another application (X error BadAccess)\n";
  test::StderrFile err;
  {
    HotkeyThread second("Alt+F5");
    EXPECT_TRUE(test::wait_until([&] { return err.text().find(conflict) != std::string::npos; })) << err.text();
  }
  err.restore();
  // The first owner keeps its hotkey.
  x.run({"xdotool", "key", "alt+F5"});
  EXPECT_EQ(first.toggles(1), 1);
}

TEST(HotkeyX11, WithoutDisplayTheThreadSaysSoOnceAndStops) {
  test::ScopedEnv no_display("DISPLAY", nullptr);
  test::StderrFile err;
  {
    HotkeyThread hotkey("Ctrl+Ctrl");
    hotkey.channels.hotkey_text_sender.send("Alt+Space");
    EXPECT_TRUE(test::wait_until([&] { return !err.text().empty(); }));
  }
  err.restore();
  EXPECT_EQ(err.text(), "global hotkey unavailable: no X11 display\n");
}

}  // namespace
}  // namespace vemra::platform::linux_desktop
