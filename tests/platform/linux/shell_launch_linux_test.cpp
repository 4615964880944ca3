#include "platform/linux/shell_launch_linux_p.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/launch_arguments.h"
#include "platform/shell_launch.h"
#include "support/temp_dir.h"

namespace vemra::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;
using Args = std::vector<std::string>;

// Each fake records its argument vector (NUL-separated) and its working folder, then exits with
// $FAKE_STATUS. The record is moved into place whole, so a reader never sees half of it.
constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "out=\"$LOGDIR/$(basename \"$0\")\"\n"
    "printf '%s\\0' \"$@\" > \"$out.tmp.$$\"\n"
    "pwd > \"$out.cwd\"\n"
    "mv \"$out.tmp.$$\" \"$out\"\n"
    "exit ${FAKE_STATUS:-0}\n";

// A terminal that runs what follows -e, as a real one would, without a display.
constexpr const char* kRunningTerminal =
    "#!/bin/sh\n"
    "[ \"$1\" = -e ] || exit 9\n"
    "shift\n"
    "exec \"$@\" < /dev/null\n";

class ShellLaunchLinux : public ::testing::Test {
 protected:
  ShellLaunchLinux()
      : logdir_env_("LOGDIR", (dir_ / "log").c_str()),
        path_env_("PATH", (":.:relative:" + (dir_ / "bin").string() + ":/usr/bin:/bin").c_str()),
        data_home_env_("XDG_DATA_HOME", (dir_ / "data").c_str()),
        data_dirs_env_("XDG_DATA_DIRS", (dir_ / "nodata").c_str()),
        terminal_env_("TERMINAL", "fake-term"),
        status_env_("FAKE_STATUS", nullptr) {
    fs::create_directories(dir_ / "log");
    for (const char* name : {"xdg-open", "pkexec", "fake-term", "prog"}) script("bin/" + std::string(name), kRecorder);
    script("bin/run-term", kRunningTerminal);
    // A trap in the current folder: it must never be taken for a program of PATH.
    script("cwd/xdg-open", "#!/bin/sh\ntouch \"$LOGDIR/trap\"\n");
    old_cwd_ = fs::current_path();
    fs::current_path(dir_ / "cwd");
  }
  ~ShellLaunchLinux() override { fs::current_path(old_cwd_); }

  fs::path script(const std::string& rel, const std::string& body) {
    const auto p = dir_.write(rel, body);
    ::chmod(p.c_str(), 0755);
    return p;
  }

  // The argument vector that a fake recorded, waiting for it with a generous deadline.
  std::optional<Args> recorded(const std::string& name) {
    const auto p = dir_ / "log" / name;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(p)) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto text = test::read_file(p);
    Args args;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\0') {
        args.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
    return args;
  }
  std::string recorded_cwd(const std::string& name) {
    auto t = test::read_file(dir_ / "log" / (name + ".cwd"));
    if (!t.empty() && t.back() == '\n') t.pop_back();
    return t;
  }

  TempDir dir_;
  ScopedEnv logdir_env_, path_env_, data_home_env_, data_dirs_env_, terminal_env_, status_env_;
  fs::path old_cwd_;
};

TEST_F(ShellLaunchLinux, UrlsDocumentsAndFoldersOpenThroughXdgOpen) {
  const auto doc = dir_.write("files/notes.txt", "hello");
  const auto marked = script("files/marked.txt", "not a program, only marked executable");
  struct Case { std::string target; std::string expected; };
  const Case cases[] = {
      {"https://example.org/?q=a b;$(touch x)", "https://example.org/?q=a b;$(touch x)"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {doc.string(), doc.string()},
      {marked.string(), marked.string()},
      {(dir_ / "files").string(), (dir_ / "files").string()},
  };
  for (const auto& c : cases) {
    fs::remove(dir_ / "log" / "xdg-open");
    ASSERT_TRUE(shell_execute_target({c.target, "--ignored", std::nullopt}, std::nullopt).ok()) << c.target;
    EXPECT_EQ(recorded("xdg-open"), Args{c.expected});
  }
  EXPECT_FALSE(fs::exists(dir_ / "log" / "trap"));
}

TEST_F(ShellLaunchLinux, ProgramsGetTheirArgumentVectorAndWorkingFolder) {
  const auto work = dir_ / "work";
  fs::create_directories(work);
  const Args args = {"a b", R"(C:\My Dir\)", "$(touch pwned)", "'quoted'", ""};
  const LaunchRequest request{(dir_ / "bin" / "prog").string(), join_launch_arguments(args), work.string()};
  ASSERT_TRUE(shell_execute_target(request, std::nullopt).ok());
  EXPECT_EQ(recorded("prog"), args);
  EXPECT_EQ(recorded_cwd("prog"), work.string());
  EXPECT_FALSE(fs::exists(work / "pwned"));
}

TEST_F(ShellLaunchLinux, WithoutAFolderOfTheirOwnProgramsStartInTheHomeFolder) {
  const auto home = dir_ / "home";
  fs::create_directories(home);
  ScopedEnv home_env("HOME", home.c_str());
  // A console command is a terminal started without a folder.
  ASSERT_TRUE(shell_execute_target({"fake-term", console_command_arguments("ls"), std::nullopt}, std::nullopt).ok());
  ASSERT_TRUE(recorded("fake-term"));
  EXPECT_EQ(recorded_cwd("fake-term"), home.string());
  ASSERT_TRUE(shell_execute_target({"prog", "", ""}, std::nullopt).ok());
  ASSERT_TRUE(recorded("prog"));
  EXPECT_EQ(recorded_cwd("prog"), home.string());
}

TEST_F(ShellLaunchLinux, BareNamesComeFromAbsolutePathFoldersOnly) {
  ASSERT_TRUE(shell_execute_target({"prog", "x", std::nullopt}, std::nullopt).ok());
  EXPECT_EQ(recorded("prog"), Args{"x"});
  // "xdg-open" sits in the current folder, which the ".", "relative" and empty PATH entries
  // would name; only the one in bin may run.
  ASSERT_TRUE(shell_execute_target({"https://x.org", "", std::nullopt}, std::nullopt).ok());
  EXPECT_EQ(recorded("xdg-open"), Args{"https://x.org"});
  EXPECT_FALSE(fs::exists(dir_ / "log" / "trap"));
}

TEST_F(ShellLaunchLinux, FailuresAreReported) {
  ScopedEnv status("FAKE_STATUS", "4");
  struct Case { LaunchRequest request; std::optional<std::string_view> verb; std::string message; };
  const Case cases[] = {
      {{"https://x.org", "", std::nullopt}, std::nullopt, "xdg-open failed with exit status 4"},
      {{"/no/such/file", "", std::nullopt}, std::nullopt, "could not open /no/such/file: No such file or directory (os error 2)"},
      {{"no-such-program", "", std::nullopt}, std::nullopt, "could not find no-such-program: No such file or directory (os error 2)"},
      {{"bin/prog", "", std::nullopt}, std::nullopt, "relative launch target bin/prog needs an absolute working folder"},
      {{"https://x.org", "", std::nullopt}, "open", "unsupported launch verb open"},
      {{"https://x.org", "", std::nullopt}, kRunAsVerb, "only a program can be run as administrator: https://x.org"},
      {{"shell:pidl:0100", "", std::nullopt}, std::nullopt, "invalid Shell identity list"},
      {{"shell:pidl:04000000ffff0000", "", std::nullopt}, std::nullopt, "invalid Shell identity list"},
      {{"shell:pidl:0400abcd0000", "", std::nullopt}, std::nullopt, "shell identity lists cannot be opened on this system"},
      {{"shell:AppsFolder\\missing.app!App", "", std::nullopt}, std::nullopt, "application missing.app!App is not installed"},
      {{"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", "", std::nullopt}, std::nullopt,
       "shell location ::{20D04FE0-3AEA-1069-A2D8-08002B30309D} cannot be opened on this system"},
  };
  for (const auto& c : cases) {
    const auto s = shell_execute_target(c.request, c.verb);
    ASSERT_FALSE(s.ok()) << c.request.target;
    EXPECT_EQ(s.error().chain(), c.message);
  }
  // The working folder of a program that does not exist is the spawn's own failure.
  const auto s = shell_execute_target({(dir_ / "bin" / "prog").string(), "", "/no/such/folder"}, std::nullopt);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().chain(), "could not start prog: No such file or directory (os error 2)");
}

TEST_F(ShellLaunchLinux, RunAsAdministratorGoesThroughPkexec) {
  const auto prog = (dir_ / "bin" / "prog").string();
  ASSERT_TRUE(launch_with_shell({prog, R"("a b" c)", std::nullopt}, true).ok());
  EXPECT_EQ(recorded("pkexec"), (Args{prog, "a b", "c"}));
  EXPECT_FALSE(fs::exists(dir_ / "log" / "prog"));

  ScopedEnv status("FAKE_STATUS", "126");  // the authentication dialog was dismissed
  const auto s = launch_with_shell({prog, "", std::nullopt}, true);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "pkexec failed with exit status 126");
}

TEST_F(ShellLaunchLinux, AppsFolderTargetsRunTheDesktopEntry) {
  const auto work = dir_ / "entry-work";
  fs::create_directories(work);
  dir_.write("data/applications/org.test.Viewer.desktop",
             "[Desktop Entry]\nType=Application\nName=Viewer\nIcon=viewer\n"
             "Exec=prog --open %U --icon-arg %i\nPath=" + work.string() + "\n");
  dir_.write("data/applications/tools/console.desktop",
             "[Desktop Entry]\nType=Application\nName=Console\nExec=prog \"two words\"\nTerminal=true\n");
  ASSERT_TRUE(shell_execute_target({"shell:AppsFolder\\org.test.Viewer!App", R"("/tmp/a b.txt" https://x.org)",
                                    std::nullopt}, std::nullopt).ok());
  EXPECT_EQ(recorded("prog"), (Args{"--open", "/tmp/a b.txt", "https://x.org", "--icon-arg", "--icon", "viewer"}));
  EXPECT_EQ(recorded_cwd("prog"), work.string());

  ASSERT_TRUE(shell_execute_target({"shell:AppsFolder/tools-console!App", "", std::nullopt}, std::nullopt).ok());
  EXPECT_EQ(recorded("fake-term"), (Args{"-e", (dir_ / "bin" / "prog").string(), "two words"}));

  // A desktop entry opened as a file runs the same way.
  fs::remove(dir_ / "log" / "prog");
  ASSERT_TRUE(shell_execute_target({(dir_ / "data/applications/org.test.Viewer.desktop").string(), "", std::nullopt},
                                   std::nullopt).ok());
  EXPECT_EQ(recorded("prog"), (Args{"--open", "--icon-arg", "--icon", "viewer"}));
}

TEST_F(ShellLaunchLinux, ConsoleCommandsRunInTheTerminalExactlyAsTyped) {
  ScopedEnv terminal("TERMINAL", "run-term");
  ScopedEnv shell("SHELL", "/bin/sh");
  const auto console = find_console_program();
  EXPECT_EQ(console, (ConsoleProgram{(dir_ / "bin" / "run-term").string(), "run-term"}));
  const auto out = dir_ / "out.txt";
  const std::string command = "printf '%s|' \"a b\" 'c\"d' \\\\ > '" + out.string() + "'";
  ASSERT_TRUE(shell_execute_target({console.program, console_command_arguments(command), std::nullopt}, std::nullopt).ok());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (test::read_file(out).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(test::read_file(out), "a b|c\"d|\\|");
}

TEST_F(ShellLaunchLinux, ConsoleFallsBackToXterm) {
  ScopedEnv terminal("TERMINAL", "no-such-terminal");
  ScopedEnv path("PATH", (dir_ / "bin").c_str());
  script("bin/xterm", kRecorder);
  EXPECT_EQ(find_console_program(), (ConsoleProgram{(dir_ / "bin" / "xterm").string(), "xterm"}));
}

TEST_F(ShellLaunchLinux, PreviewLinksAreTrimmedAndOpened) {
  ASSERT_TRUE(open_preview_link("  https://example.org/page \n").ok());
  EXPECT_EQ(recorded("xdg-open"), Args{"https://example.org/page"});
  EXPECT_EQ(open_preview_link("file:///etc/passwd").error().message(), "preview_link_unsupported");
}

TEST_F(ShellLaunchLinux, ActivationSwitchesWindowsOrLaunchesTheTarget) {
  ScopedEnv no_display("DISPLAY", nullptr);  // no window list: the window counts as gone
  ActivationRequest window_result;
  window_result.actions = {{ActionKind::ContextMenu, {}}, {ActionKind::SwitchWindow, {0x1200007, 4242}}};
  window_result.launch = {"https://never.example", "", std::nullopt};
  const auto s = activate_search_result(window_result, nullptr);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "window is no longer available");

  ActivationRequest app_result;
  app_result.actions = {{ActionKind::OpenDetail, {}}, {ActionKind::SwitchWindow, {0x1200007, 4242}}};
  app_result.launch = {"https://x.org/app", "", std::nullopt};
  ASSERT_TRUE(activate_search_result(app_result, nullptr).ok());
  EXPECT_EQ(recorded("xdg-open"), Args{"https://x.org/app"});
}

TEST(LocateExecutable, PortableOverrideThenTheRunningProgram) {
  {
    ScopedEnv portable("VEMRA_PORTABLE_EXECUTABLE", "/media/stick/vemra");
    EXPECT_EQ(*locate_executable(), "/media/stick/vemra");
  }
  ScopedEnv portable("VEMRA_PORTABLE_EXECUTABLE", nullptr);
  const auto self = locate_executable();
  ASSERT_TRUE(self.ok());
  EXPECT_EQ(fs::path(*self).filename(), "platform_linux_shell_launch_linux_test");
}

}  // namespace
}  // namespace vemra::platform
