// The open-windows session on the Win32 window list: another process's window is listed as a
// row, and the row's action switches to it.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/shell_launch.h"
#include "platform/windows/win32_support.h"
#include "platform/windows/windows_platform.h"
#include "providers/dynamic/window_provider.h"
#include "utils/native_path.h"

namespace vemra::dynamic {
namespace {

using test::ChildProcess;
using test::wait_until;

std::optional<SearchResult> row_titled(const std::vector<SearchResult>& rows, const std::string& title) {
  for (const SearchResult& row : rows) {
    if (row.title == title) return row;
  }
  return std::nullopt;
}

Status run_switch(const SearchResult& row) {
  platform::ActivationRequest request;
  for (const Action& action : row.actions) {
    if (const auto* to = action.get_if<Action::SwitchWindow>()) {
      request.actions.push_back({platform::ActionKind::SwitchWindow,
                                 platform::WindowTarget{static_cast<std::int64_t>(to->hwnd), to->process_id}});
    }
  }
  return platform::activate_search_result(request, nullptr);
}

TEST(Win32OpenWindows, AnotherProgramsWindowIsListedAndSwitchedTo) {
  OpenWindowsProvider provider([] { return platform::windows_desktop::list_open_windows(); }, "en");
  ChildProcess first(L"window \"Vemra session one\"");
  ChildProcess second(L"window \"Vemra session two\"");
  ASSERT_TRUE(first.started() && second.started());
  const auto session = provider.match_search_engine("< ");
  ASSERT_TRUE(session.has_value());
  std::optional<SearchResult> one;
  std::optional<SearchResult> two;
  ASSERT_TRUE(wait_until([&] {
    const auto rows = provider.search_engine(engine::QueryContext("", *session));
    one = row_titled(rows, "Vemra session one");
    two = row_titled(rows, "Vemra session two");
    return one && two;
  }));
  const HWND one_window = FindWindowW(L"VemraTestHelperWindow", L"Vemra session one");
  ASSERT_NE(one_window, nullptr);
  EXPECT_EQ(one->id, "window:" + std::to_string(reinterpret_cast<std::uintptr_t>(one_window)) + ":" +
                         std::to_string(first.process_id()));
  EXPECT_EQ(one->location, "vemra_win_helper.exe");
  EXPECT_EQ(one->aliases, std::vector<std::string>{"vemra_win_helper.exe"});
  EXPECT_EQ(one->icon, IconSpec::system(Path(path_text(test::helper_program()))));
  EXPECT_EQ(one->category, ResultCategory::Window);

  // A titled, visible window of this program is never a row; a root query lists the others.
  HWND own = CreateWindowExW(0, L"STATIC", L"Vemra own session window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                             100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  const auto root = provider.search("vemra");
  EXPECT_FALSE(row_titled(root, "Vemra own session window"));
  EXPECT_TRUE(row_titled(root, "Vemra session one"));
  DestroyWindow(own);

  // Focus events of the X server may still be on their way from earlier activations and move
  // the foreground back once; a switch that succeeded is repeated until it stays.
  auto brought_to_front = [&](const SearchResult& row, HWND window) {
    return wait_until([&] {
      auto switched = run_switch(row);
      EXPECT_TRUE(switched.ok()) << switched.error().message();
      return wait_until([&] { return GetForegroundWindow() == window; }, std::chrono::milliseconds(500));
    });
  };
  const HWND two_window = FindWindowW(L"VemraTestHelperWindow", L"Vemra session two");
  EXPECT_TRUE(brought_to_front(*two, two_window));
  ShowWindow(one_window, SW_MINIMIZE);
  ASSERT_TRUE(wait_until([&] { return IsIconic(one_window) != FALSE; }));
  EXPECT_TRUE(brought_to_front(*one, one_window));
  EXPECT_TRUE(wait_until([&] { return !IsIconic(one_window); }));

  // A window that went is reported, and its row is gone from the next listing.
  PostMessageW(one_window, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.wait(), 0);
  auto gone = run_switch(*one);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().message(), platform::kWindowGone);
  EXPECT_FALSE(row_titled(provider.search_engine(engine::QueryContext("x", *session)), "Vemra session one"));
}

}  // namespace
}  // namespace vemra::dynamic
