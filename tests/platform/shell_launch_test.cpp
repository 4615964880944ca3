#include "platform/shell_launch.h"

#include <gtest/gtest.h>

namespace vemra::platform {
namespace {

std::string base64url(const std::vector<std::uint8_t>& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += {a[v >> 18], a[(v >> 12) & 63], a[(v >> 6) & 63], a[v & 63]};
  }
  if (bytes.size() - i == 1) {
    const unsigned v = bytes[i] << 16;
    out += {a[v >> 18], a[(v >> 12) & 63]};
  } else if (bytes.size() - i == 2) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += {a[v >> 18], a[(v >> 12) & 63], a[(v >> 6) & 63]};
  }
  return out;
}

std::string hex(const std::vector<std::uint8_t>& bytes, bool upper = false) {
  std::string out;
  const char* d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (auto b : bytes) out += {d[b >> 4], d[b & 15]};
  return out;
}

// One item of `size` bytes (its two size bytes included) and the terminator.
std::vector<std::uint8_t> id_list(std::size_t item_size) {
  std::vector<std::uint8_t> v(item_size + 2, 0xAB);
  v[0] = item_size & 0xFF;
  v[1] = (item_size >> 8) & 0xFF;
  v[item_size] = 0;
  v[item_size + 1] = 0;
  return v;
}

TEST(ShellIdList, DecodesWellFormedListsInBothForms) {
  const auto list = id_list(20);  // 22 bytes: not a multiple of 3, so no padding would be needed
  EXPECT_EQ(decode_shell_id_list("shell:pidl64:" + base64url(list)), list);
  EXPECT_EQ(decode_shell_id_list("shell:pidl:" + hex(list)), list);
  EXPECT_EQ(decode_shell_id_list("shell:pidl:" + hex(list, true)), list);
  const auto largest = id_list(65534);  // 65,536 bytes
  EXPECT_EQ(decode_shell_id_list("shell:pidl64:" + base64url(largest)), largest);
}

TEST(ShellIdList, RejectsMalformedLists) {
  const auto list = id_list(20);
  const std::string good64 = base64url(list);
  std::vector<std::uint8_t> early_end = list;
  early_end[0] = 4;  // an item of 4 bytes, then a zero size that is not at the end
  early_end[4] = 0;
  early_end[5] = 0;
  std::vector<std::uint8_t> size_one = list;
  size_one[0] = 1;
  const std::vector<std::uint8_t> only_terminator = {0, 0};
  std::vector<std::uint8_t> too_long = id_list(65535);  // 65,537 bytes
  const std::string cases[] = {
      "shell:pidl64:" + good64 + "==",
      "shell:pidl64:" + std::string("+/") + good64.substr(2),
      "shell:pidl64:" + base64url(too_long),
      "shell:pidl64:" + base64url(early_end),
      "shell:pidl64:" + base64url(size_one),
      "shell:pidl64:" + base64url(only_terminator),
      "shell:pidl:" + hex(list).substr(1),  // odd number of digits
      "shell:pidl:00",                      // only two digits
      "shell:pidl:" + hex(list).substr(0, 10) + "zz" + hex(list).substr(12),
      "shell:pidl64:",
  };
  for (const auto& c : cases) EXPECT_EQ(decode_shell_id_list(c), std::nullopt) << c.substr(0, 60);
  EXPECT_TRUE(claims_shell_id_list("shell:pidl:00"));
  // The prefix is exact: written in capitals it is an ordinary shell name.
  EXPECT_FALSE(claims_shell_id_list("SHELL:PIDL:" + hex(list)));
  EXPECT_EQ(decode_shell_id_list("SHELL:PIDL:" + hex(list)), std::nullopt);
}

TEST(ShellLaunch, PathPredicates) {
  EXPECT_TRUE(has_ico_extension("/a/b.ICO"));
  EXPECT_FALSE(has_ico_extension("/a/ico"));
  EXPECT_TRUE(has_lnk_extension("x.Lnk"));
  EXPECT_FALSE(has_lnk_extension("x.lnk.txt"));
  EXPECT_TRUE(has_update_stem("/opt/app/Update.exe"));
  EXPECT_TRUE(has_update_stem("update"));
  EXPECT_FALSE(has_update_stem("updater.exe"));
  EXPECT_TRUE(is_shell_namespace_target("  SHELL:AppsFolder\\x"));
  EXPECT_TRUE(is_shell_namespace_target("::{26EE0668-A00A-44D7-9371-BEB064C98683}"));
  EXPECT_FALSE(is_shell_namespace_target("/usr/bin/shell:x"));
}

TEST(ShellLaunch, AppsFolderIdsMapToDesktopIds) {
  EXPECT_EQ(apps_folder_app_id("shell:AppsFolder\\org.gnome.Nautilus!App"), "org.gnome.Nautilus!App");
  EXPECT_EQ(apps_folder_app_id("SHELL:APPSFOLDER/org.x!App"), "org.x!App");
  EXPECT_EQ(apps_folder_app_id("shell:AppsFolder\\"), std::nullopt);
  EXPECT_EQ(desktop_id_from_app_id("org.gnome.Nautilus!App"), "org.gnome.Nautilus.desktop");
  EXPECT_EQ(desktop_id_from_app_id("../evil!App"), std::nullopt);
  EXPECT_EQ(app_id_from_desktop_id("kde-konsole.desktop"), "kde-konsole!App");
}

TEST(ShellLaunch, PreviewLinkRule) {
  struct Case { const char* text; const char* result; };
  const Case cases[] = {
      {"  https://example.org/a?b=c \n", "https://example.org/a?b=c"},
      {"\xE3\x80\x80http://x.org\xC2\xA0", "http://x.org"},  // ideographic and no-break spaces trimmed
      {"https://x.org/a b", "preview_link_invalid"},
      {"https://x.org/a\xC2\xA0" "b", "preview_link_invalid"},
      {"HTTPS://x.org", "preview_link_unsupported"},
      {"ftp://x.org", "preview_link_unsupported"},
      {"javascript:alert(1)", "preview_link_unsupported"},
  };
  for (const auto& c : cases) {
    auto r = check_preview_link(c.text);
    EXPECT_EQ(r.ok() ? *r : r.error().message(), c.result) << c.text;
  }
}

TEST(ShellLaunch, PowerShellArgumentsKeepEveryQuote) {
  EXPECT_EQ(powershell_command_arguments(R"(echo "a b" "c")"), R"(-NoLogo -NoExit -Command "echo \"a b\" \"c\"")");
  // Backslashes stay literal except before a quote and before the closing quote.
  EXPECT_EQ(powershell_command_arguments(R"(dir C:\)"), R"(-NoLogo -NoExit -Command "dir C:\\")");
  EXPECT_EQ(powershell_command_arguments(R"(echo a\"b \\srv\x)"), R"(-NoLogo -NoExit -Command "echo a\\\"b \\srv\x")");
}

class FakeWindows final : public WindowControl {
 public:
  bool exists = true;
  std::uint32_t pid = 42;
  bool eligible = true;
  bool minimized = false;
  bool accepts = true;
  std::vector<std::string> calls;
  bool window_exists(std::int64_t) override { return exists; }
  std::uint32_t window_process_id(std::int64_t) override { return pid; }
  bool window_is_eligible(std::int64_t) override { return eligible; }
  bool window_is_minimized(std::int64_t) override { return minimized; }
  void restore_window(std::int64_t) override { calls.push_back("restore"); }
  bool activate_window(std::int64_t) override {
    calls.push_back("activate");
    return accepts;
  }
};

TEST(ShellLaunch, WindowSwitchChecksInOrder) {
  struct Case { WindowTarget target; void (*setup)(FakeWindows&); std::string_view message; };
  const Case cases[] = {
      {{0, 42}, [](FakeWindows&) {}, "window target is invalid"},
      {{7, 0}, [](FakeWindows&) {}, "window target is invalid"},
      {{7, 1}, [](FakeWindows&) {}, "window target is invalid"},  // our own process
      {{7, 42}, [](FakeWindows& w) { w.exists = false; w.pid = 9; }, "window is no longer available"},
      {{7, 42}, [](FakeWindows& w) { w.pid = 9; w.eligible = false; }, "window target changed; search again"},
      {{7, 42}, [](FakeWindows& w) { w.eligible = false; }, "window is no longer eligible"},
      {{7, 42}, [](FakeWindows& w) { w.accepts = false; }, kActivationRefusedHere},
      {{7, 42}, [](FakeWindows&) {}, ""},
  };
  for (const auto& c : cases) {
    FakeWindows w;
    c.setup(w);
    const auto s = switch_to_window(w, c.target, 1);
    EXPECT_EQ(s.ok() ? "" : s.error().message(), c.message);
  }
}

TEST(ShellLaunch, MinimisedWindowIsRestoredBeforeActivation) {
  FakeWindows w;
  w.minimized = true;
  ASSERT_TRUE(switch_to_window(w, {7, 42}, 1).ok());
  EXPECT_EQ(w.calls, (std::vector<std::string>{"restore", "activate"}));
}

TEST(ShellLaunch, FirstActionOtherThanContextMenuDecides) {
  const WindowTarget win{5, 6};
  struct Case { std::vector<ActionSummary> actions; std::optional<WindowTarget> expected; };
  const Case cases[] = {
      {{}, std::nullopt},
      {{{ActionKind::ContextMenu, {}}, {ActionKind::SwitchWindow, win}}, win},
      {{{ActionKind::Launch, {}}, {ActionKind::SwitchWindow, win}}, std::nullopt},
      {{{ActionKind::OpenDetail, {}}, {ActionKind::SwitchWindow, win}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decisive_window_switch(c.actions), c.expected);
}

}  // namespace
}  // namespace vemra::platform
