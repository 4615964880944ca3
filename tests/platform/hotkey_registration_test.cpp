#include "platform/hotkey_registration.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vemra::platform {
namespace {

// Records calls; texts in `refuse` fail to register.
class RecordingBackend : public HotkeyBackend {
 public:
  bool register_global_hotkey(std::string_view text, const HotkeySpec& spec) override {
    calls.push_back(std::string(spec.kind == HotkeySpec::Kind::DoubleCtrl ? "tap " : "grab ") +
                    std::string(text));
    return !refuse.contains(std::string(text));
  }
  void unregister_hotkey() override { calls.push_back("unregister"); }
  void unhook_keyboard() override { calls.push_back("unhook"); }

  std::vector<std::string> calls;
  std::set<std::string> refuse;
};

TEST(HotkeyRegistration, UnsupportedInitialTextFallsBackToDoubleTap) {
  RecordingBackend backend;
  std::ostringstream err;
  HotkeyRegistration reg(backend, "Hyper+Q", err);
  reg.start();
  EXPECT_TRUE(reg.active());
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"tap Hyper+Q"}));
  EXPECT_EQ(err.str(), "unsupported global hotkey 'Hyper+Q'; using the default double-Ctrl hotkey\n");
}

TEST(HotkeyRegistration, UnsupportedNewTextKeepsCurrent) {
  RecordingBackend backend;
  std::ostringstream err;
  HotkeyRegistration reg(backend, "Alt+Space", err);
  reg.start();
  reg.change_text("Ctrl++");
  EXPECT_EQ(reg.current_text(), "Alt+Space");
  EXPECT_TRUE(reg.active());
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"grab Alt+Space"}));
  EXPECT_EQ(err.str(),
            "could not update global hotkey to 'Ctrl++': unsupported key sequence; keeping "
            "'Alt+Space'\n");
}

TEST(HotkeyRegistration, SameTextIsArmedAgain) {
  RecordingBackend backend;
  std::ostringstream err;
  HotkeyRegistration reg(backend, "Alt+Space", err);
  reg.start();
  reg.change_text("Alt+Space");
  reg.change_text("Ctrl+Ctrl");
  reg.change_text("Alt+Space");
  EXPECT_EQ(backend.calls,
            (std::vector<std::string>{"grab Alt+Space", "unregister", "grab Alt+Space",
                                      "unregister", "tap Ctrl+Ctrl", "unregister",
                                      "grab Alt+Space"}));
  EXPECT_EQ(err.str(), "");
}

TEST(HotkeyRegistration, RefusedNewTextRestoresPrevious) {
  RecordingBackend backend;
  backend.refuse = {"Alt+F4"};
  std::ostringstream err;
  HotkeyRegistration reg(backend, "Alt+Space", err);
  reg.start();
  reg.change_text("Alt+F4");
  EXPECT_EQ(reg.current_text(), "Alt+Space");
  EXPECT_TRUE(reg.active());
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"grab Alt+Space", "unregister",
                                                     "grab Alt+F4", "grab Alt+Space"}));
}

TEST(HotkeyRegistration, RestoreFailureLeavesNoHotkeyUntilALaterTextRegisters) {
  RecordingBackend backend;
  std::ostringstream err;
  HotkeyRegistration reg(backend, "Alt+Space", err);
  reg.start();
  backend.refuse = {"Alt+F4", "Alt+Space"};
  reg.change_text("Alt+F4");
  EXPECT_FALSE(reg.active());
  EXPECT_EQ(err.str(),
            "could not restore previous global hotkey 'Alt+Space'; hotkey registration is "
            "currently inactive\n");
  backend.calls.clear();
  reg.change_text("Alt+F4");  // still refused: nothing to unregister, nothing changes
  EXPECT_FALSE(reg.active());
  reg.change_text("Ctrl+Ctrl");
  EXPECT_TRUE(reg.active());
  EXPECT_EQ(reg.current_text(), "Ctrl+Ctrl");
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"grab Alt+F4", "tap Ctrl+Ctrl"}));
}

TEST(HotkeyRegistration, FinishDisarms) {
  RecordingBackend backend;
  std::ostringstream err;
  HotkeyRegistration reg(backend, "Alt+Space", err);
  reg.start();
  reg.finish();
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"grab Alt+Space", "unregister", "unhook"}));
}

}  // namespace
}  // namespace vemra::platform
