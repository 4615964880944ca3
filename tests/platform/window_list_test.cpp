#include "platform/window_list.h"

#include <gtest/gtest.h>

namespace vemra::platform {
namespace {

#ifdef _WIN32
const char* const kImage = "C:\\bin\\xterm";
#else
const char* const kImage = "/usr/bin/xterm";
#endif

WindowFacts normal(std::uint64_t id, std::string title) {
  WindowFacts f;
  f.window = id;
  f.process_id = 4242;
  f.title = std::move(title);
  f.exe_path = kImage;
  return f;
}

TEST(CollectOpenWindows, FiltersWindowsThatAreNotListed) {
  const std::uint32_t own = 77;
  std::vector<WindowFacts> windows;
  windows.push_back(normal(1, "Terminal"));
  windows.push_back(normal(2, ""));  // untitled
  auto tool = normal(3, "Tool");
  tool.tool_window = true;
  windows.push_back(tool);
  auto cloaked = normal(4, "Elsewhere");
  cloaked.cloaked = true;
  windows.push_back(cloaked);
  auto mine = normal(5, "Vemra");
  mine.process_id = own;
  windows.push_back(mine);
  auto no_pid = normal(6, "No process");
  no_pid.process_id = 0;
  windows.push_back(no_pid);
  auto hidden = normal(7, "Hidden");
  hidden.visible = false;
  windows.push_back(hidden);
  auto gone = normal(8, "Gone");
  gone.exists = false;
  windows.push_back(gone);
  auto desktop = normal(9, "Desktop");
  desktop.desktop_or_shell = true;
  windows.push_back(desktop);
  auto unreadable = normal(10, "Protected");
  unreadable.exe_path.reset();
  windows.push_back(unreadable);
  auto relative = normal(11, "Relative");
  relative.exe_path = "xterm";
  windows.push_back(relative);

  const auto listed = collect_open_windows(windows, own);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0], (OpenWindowEntry{"Terminal", "xterm", kImage, 1, 4242}));
  EXPECT_EQ(listed[1], (OpenWindowEntry{"Protected", "", std::nullopt, 10, 4242}));
  EXPECT_EQ(listed[2], (OpenWindowEntry{"Relative", "", std::nullopt, 11, 4242}));
}

TEST(CollectOpenWindows, StopsAt512Entries) {
  std::vector<WindowFacts> windows;
  for (std::uint64_t i = 0; i < 600; ++i) windows.push_back(normal(i + 1, "w"));
  const auto listed = collect_open_windows(windows, 1);
  ASSERT_EQ(listed.size(), 512u);
  EXPECT_EQ(listed.back().window, 512u);
}

}  // namespace
}  // namespace vemra::platform
