#include "platform/window_list.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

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
  EXPECT_EQ(listed[0], (OpenWindowEntry{"Terminal", "xterm", kImage, 1, 4242, std::nullopt}));
  EXPECT_EQ(listed[1], (OpenWindowEntry{"Protected", "", std::nullopt, 10, 4242, std::nullopt}));
  EXPECT_EQ(listed[2], (OpenWindowEntry{"Relative", "", std::nullopt, 11, 4242, std::nullopt}));
}

#ifdef _WIN32
// Programs on a network share or in the long-path form are absolute; a name keeps its letters.
TEST(CollectOpenWindows, NetworkAndLongPathImagesAreAbsolute) {
  struct Case {
    const char* image;
    const char* name;
  };
  const Case cases[] = {
      {"\\\\server\\share\\tools\\Werkzeug\xC3\xBC.exe", "Werkzeug\xC3\xBC.exe"},
      {"\\\\?\\C:\\bin\\xterm.exe", "xterm.exe"},
      {"\\\\?\\UNC\\server\\share\\x.exe", "x.exe"},
  };
  for (const Case& c : cases) {
    auto window = normal(1, "Remote");
    window.exe_path = c.image;
    const auto listed = collect_open_windows({window}, 77);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].exe_path, c.image);
    EXPECT_EQ(listed[0].exe_name, c.name);
  }
}
#endif

TEST(CollectOpenWindows, StopsAt512Entries) {
  std::vector<WindowFacts> windows;
  for (std::uint64_t i = 0; i < 600; ++i) windows.push_back(normal(i + 1, "w"));
  const auto listed = collect_open_windows(windows, 1);
  ASSERT_EQ(listed.size(), 512u);
  EXPECT_EQ(listed.back().window, 512u);
}

// Two applications folders as a desktop has them: the user's shadows the system's.
TEST(WindowDesktopEntry, FindsTheApplicationByClassThenDesktopIdThenProgram) {
  test::TempDir dir;
  const auto user = dir / "user";
  const auto system = dir / "system";
  const auto app = [](const std::string& extra) { return "[Desktop Entry]\nType=Application\nName=A\n" + extra; };
  dir.write("system/classy.desktop", app("Exec=classy\nStartupWMClass=Sketcher\n"));
  dir.write("system/org.test.Viewer.desktop", app("Exec=viewer %f\n"));
  dir.write("system/kde/term.desktop", app("Exec=/opt/term/bin/konterm --new\n"));
  dir.write("system/tried.desktop", app("TryExec=tried-bin\nExec=wrapper tried-bin\n"));
  dir.write("system/sketcher.desktop", app("Exec=sketch\n"));  // the class names an entry too
  dir.write("system/gone.desktop", app("Exec=gone\nHidden=true\n"));
  dir.write("system/link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=https://x\nStartupWMClass=Linky\n");
  dir.write("system/shadowed.desktop", app("Exec=shadowed\n"));
  dir.write("user/shadowed.desktop", app("Exec=other-program\n"));
  const std::vector<std::filesystem::path> dirs = {user, system};

  struct Case {
    WindowApplication window;
    std::optional<std::filesystem::path> entry;
  };
  const Case cases[] = {
      {{"sketcher", "Sketcher", "/usr/bin/sketch"}, system / "classy.desktop"},
      {{"org.test.viewer", "Viewer", std::nullopt}, system / "org.test.Viewer.desktop"},
      {{"", "", "/opt/term/bin/konterm"}, system / "kde/term.desktop"},
      {{"x", "X", "/usr/bin/tried-bin"}, system / "tried.desktop"},
      {{"gone", "Gone", "/usr/bin/gone"}, std::nullopt},
      {{"link", "Linky", std::nullopt}, std::nullopt},
      {{"", "", "/usr/bin/shadowed"}, std::nullopt},
      {{"shadowed", "", std::nullopt}, user / "shadowed.desktop"},
      {{"", "", std::nullopt}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_window_desktop_entry(c.window, dirs), c.entry)
        << c.window.instance << " " << c.window.class_name << " " << c.window.exe_path.value_or("-");
  }
}

}  // namespace
}  // namespace vemra::platform
