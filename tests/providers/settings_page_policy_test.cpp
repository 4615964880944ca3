#include "providers/settings_page_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vemra::windows_settings {
namespace {

WindowsSettingsContext context_with(std::vector<std::string> policies, bool app_present = true) {
  WindowsSettingsContext context;
  context.page_visibility_policies = std::move(policies);
  context.settings_app_present = app_present;
  return context;
}

TEST(SettingsPageVisible, AppliesSchemeTestsAndPoliciesInOrder) {
  struct Case {
    std::vector<std::string> policies;
    bool app_present;
    std::string uri;
    bool visible;
  };
  const std::vector<Case> cases = {
      {{}, true, "ms-settings:display", true},
      {{}, true, "MS-SETTINGS:display", true},
      {{}, true, "ms-settings:", true},
      {{}, true, "ms-settings:display?x", false},
      {{}, true, "ms-settings:a_b", false},
      {{}, true, "ms-settings:a/b", false},
      {{}, true, "ms-setting:display", false},
      {{}, true, "ms-settingz:display", false},
      {{}, true, "display", false},
      {{}, false, "ms-settings:display", false},
      {{"hide:DISPLAY"}, true, "ms-settings:display", false},
      {{"  hide: bluetooth ; display "}, true, "ms-settings:display", false},
      {{"hide:displays"}, true, "ms-settings:display", true},
      {{"showonly:bluetooth"}, true, "ms-settings:display", false},
      {{"showonly:bluetooth;display"}, true, "ms-settings:display", true},
      {{"showonly:bluetooth"}, true, "ms-settings:", true},
      {{"showonly:display", "hide:display"}, true, "ms-settings:display", false},
      {{"reveal:display"}, true, "ms-settings:display", true},
      {{"hide display"}, true, "ms-settings:display", true},
      {{"hide:fonts"}, false, "ms-settings:display", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings_page_visible(context_with(c.policies, c.app_present), c.uri), c.visible)
        << c.uri << " with " << (c.policies.empty() ? "no policy" : c.policies.front());
  }
}

std::vector<std::uint8_t> utf16_bytes(std::u16string_view units) {
  std::vector<std::uint8_t> bytes;
  for (char16_t u : units) {
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return bytes;
}

TEST(RegistryStringFromValue, TakesTextTypesOnlyAndStripsTrailingNuls) {
  EXPECT_EQ(registry_string_from_value(kRegSz, utf16_bytes(u"Professional\0\0")), "Professional");
  EXPECT_EQ(registry_string_from_value(kRegExpandSz, utf16_bytes(u"%windir%\\x\0")), "%windir%\\x");
  EXPECT_EQ(registry_string_from_value(kRegSz, utf16_bytes(std::u16string(1, u'\0'))), "");
  EXPECT_EQ(registry_string_from_value(kRegSz, utf16_bytes(u"\u4e2d\U0001F600")), "\u4e2d\U0001F600");
  EXPECT_FALSE(registry_string_from_value(kRegDword, std::vector<std::uint8_t>{1, 0, 0, 0}));
  EXPECT_FALSE(registry_string_from_value(kRegSz, std::vector<std::uint8_t>{0x41}));
  EXPECT_FALSE(registry_string_from_value(kRegSz, utf16_bytes(std::u16string(1, char16_t(0xD800)))));
  // An odd byte count reads the last unit half-filled, as the buffer rounds up.
  EXPECT_EQ(registry_string_from_value(kRegSz, std::vector<std::uint8_t>{0x41, 0, 0x42}), "AB");
}

TEST(HidDevicePresence, AnswersPresentAbsentOrUndetermined) {
  using Info = RawInputDevice::Info;
  const RawInputDevice touchpad{true, Info{true, 0x0D, 0x05}};
  const RawInputDevice keyboard{false, std::nullopt};
  const RawInputDevice unreadable{true, std::nullopt};
  EXPECT_EQ(hid_device_presence(std::nullopt, 0x0D, 0x05), DevicePresence::Undetermined);
  EXPECT_EQ(hid_device_presence(std::vector<RawInputDevice>{}, 0x0D, 0x05), DevicePresence::Absent);
  EXPECT_EQ(hid_device_presence(std::vector{keyboard, touchpad}, 0x0D, 0x05), DevicePresence::Present);
  EXPECT_EQ(hid_device_presence(std::vector{unreadable, touchpad}, 0x0D, 0x05), DevicePresence::Present);
  EXPECT_EQ(hid_device_presence(std::vector{keyboard, touchpad}, 0x01, 0x0E), DevicePresence::Absent);
  EXPECT_EQ(hid_device_presence(std::vector{unreadable, touchpad}, 0x01, 0x0E), DevicePresence::Undetermined);
}

TEST(ControlPanelTrace, PrintsOnlyControlPanelMessagesWhenAsked) {
  // Any value asks, the empty one too where there is one: on Windows setting a variable to
  // nothing removes it.
#if defined(_WIN32)
  const char* values[] = {"1"};
#else
  const char* values[] = {"", "1"};
#endif
  for (const char* value : values) {
    test::ScopedEnv debug("VEMRA_PROVIDER_DEBUG", value);
    testing::internal::CaptureStderr();
    control_panel_trace("Control Panel parse failed");
    control_panel_trace("AppsFolder Shell listener");
    control_panel_trace("Control Pane");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[provider] Control Panel parse failed\n") << value;
  }
  test::ScopedEnv off("VEMRA_PROVIDER_DEBUG", nullptr);
  testing::internal::CaptureStderr();
  control_panel_trace("Control Panel parse failed");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vemra::windows_settings
