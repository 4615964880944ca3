// The launcher on Windows, under wine: packed by the project's packer around a stand-in
// application and run as a real process. Its error boxes are found among its windows, read and
// closed, so every failure is checked by the text the user would see.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/launcher.h"
#include "launcher/payload.h"
#include "launcher/plugin_bundle.h"
#include "support/build_tree.h"
#include "support/links.h"
#include "support/temp_dir.h"
#include "updates/process.h"
#include "updates/sha256.h"
#include "utils/native_path.h"

namespace vemra::launcher {
namespace {

namespace fs = std::filesystem;
using test::from_build_tree;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

struct Box {
  std::string caption;
  std::string text;
  bool icon = false;
};

struct End {
  long code = -1;  // -1: did not start or did not end in time
  DWORD process_id = 0;
  std::vector<Box> boxes;
};

std::string window_text(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return path_text(fs::path(text));
}

// The caption, the message and whether the box shows an icon (which one cannot be told from
// another process: icon handles are the process's own); then its OK.
Box read_and_close_box(HWND box) {
  Box seen{window_text(box), "", false};
  EnumChildWindows(
      box,
      [](HWND child, LPARAM param) -> BOOL {
        auto* seen = reinterpret_cast<Box*>(param);
        wchar_t kind[32] = {};
        GetClassNameW(child, kind, 32);
        if (lstrcmpiW(kind, L"Static") != 0) return TRUE;
        seen->icon = seen->icon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
        const std::string text = window_text(child);
        if (text.size() > seen->text.size()) seen->text = text;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  return seen;
}

// A process created suspended, so that several can be let go at one moment.
struct Started {
  bool created = false;
  DWORD error = 0;  // why it was not created
  PROCESS_INFORMATION info{};
};

Started start_suspended(const fs::path& program, const std::vector<std::string>& args) {
  std::wstring line = updates::windows_command_line(program, args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  Started s;
  // Wine on a busy machine now and then fails a process's creation with "internal error" (1359);
  // that is the test's own start, not the launcher's, so it is tried again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    s.created = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                               nullptr, &startup, &s.info) != 0;
    if (s.created) break;
    s.error = GetLastError();
    if (s.error != ERROR_INTERNAL_ERROR) break;
  }
  return s;
}

// Lets the process run to its end, reading and closing every dialog it shows.
End finish(const Started& started) {
  End end;
  if (!started.created) {
    ADD_FAILURE() << "the process was not created: Windows error " << started.error;
    return end;
  }
  const PROCESS_INFORMATION& info = started.info;
  CloseHandle(info.hThread);
  end.process_id = info.dwProcessId;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::vector<HWND> closed;
  while (WaitForSingleObject(info.hProcess, 20) == WAIT_TIMEOUT) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the process did not end within 120 s";
      TerminateProcess(info.hProcess, 9);
      WaitForSingleObject(info.hProcess, INFINITE);
      CloseHandle(info.hProcess);
      return end;
    }
    struct Search {
      DWORD pid;
      std::vector<HWND> dialogs;
    } search{info.dwProcessId, {}};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
          auto* s = reinterpret_cast<Search*>(param);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          wchar_t kind[16] = {};
          GetClassNameW(window, kind, 16);
          if (owner == s->pid && IsWindowVisible(window) && lstrcmpW(kind, L"#32770") == 0) s->dialogs.push_back(window);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    for (HWND dialog : search.dialogs) {
      if (std::find(closed.begin(), closed.end(), dialog) != closed.end()) continue;
      end.boxes.push_back(read_and_close_box(dialog));
      closed.push_back(dialog);
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  end.code = static_cast<long>(code);
  return end;
}

// Runs `program` with `args` (UTF-8) to its end, reading and closing every dialog it shows.
End run(const fs::path& program, const std::vector<std::string>& args) {
  const Started started = start_suspended(program, args);
  if (started.created) ResumeThread(started.info.hThread);
  return finish(started);
}

// A launcher packed in a folder with a non-ASCII name, whose runtime goes below a non-ASCII
// local data folder.
class WindowsLauncher : public testing::Test {
 protected:
  void SetUp() override {
    dir_.write("plugins-src/weather/main.lua", "return {}");
    dir_.write("plugins-src/weather/manifest.json", "{}");
    dir_.write("runtime.dll", "pretend library");
    fs::create_directories(app_);
    const End packed = run(from_build_tree(VEMRA_PACK),
                           {path_text(launcher_), path_text(from_build_tree(VEMRA_LAUNCHER_STUB)),
                            path_text(dir_ / "plugins-src"),
                            "vemra-inner.exe=" + path_text(from_build_tree(VEMRA_STAND_IN_INNER)),
                            "VCRUNTIME140.dll=" + path_text(dir_ / "runtime.dll")});
    ASSERT_EQ(packed.code, 0);
    auto payload = read_payload_table(launcher_);
    ASSERT_TRUE(payload.ok()) << payload.error().chain();
    build_id_ = payload->build_id;
    runtime_ = local_ / L"Vemra" / L"runtime" / path_from_utf8(build_id_);
  }
  std::string log() const { return fs::exists(log_) ? read_file(log_) : ""; }
  End start(const std::vector<std::string>& args) { return run(launcher_, args); }

  TempDir dir_;
  const fs::path app_ = dir_.path() / L"Vemra Übung 启动";
  const fs::path launcher_ = app_ / L"Vemra.exe";
  const fs::path local_ = dir_.path() / L"Données locales ローカル";
  const fs::path log_ = dir_.path() / L"inner.log";
  std::string build_id_;
  fs::path runtime_;
  ScopedEnv local_env_{"LOCALAPPDATA", local_.native()};
  ScopedEnv log_env_{"STAND_IN_LOG", log_.native()};
  // Inherited from whoever started the launcher: replaced or removed, never passed on.
  ScopedEnv portable_env_{"VEMRA_PORTABLE_DIR", "C:\\elsewhere"};
  ScopedEnv exit_env_{"STAND_IN_EXIT", nullptr};
};

TEST_F(WindowsLauncher, UnpacksUnderLocalAppDataAndStartsTheApplicationWithItsVariablesAndFolder) {
  ScopedEnv exit_env("STAND_IN_EXIT", "7");
  const End r = start({"--apply-update-later", "--apply-update", "x y", "Ärger \"quoted\""});
  EXPECT_EQ(r.code, 7);
  EXPECT_TRUE(r.boxes.empty());
  EXPECT_EQ(read_file(runtime_ / L"VCRUNTIME140.dll"), "pretend library");
  EXPECT_TRUE(fs::is_regular_file(runtime_ / L"vemra-inner.exe"));
  EXPECT_EQ(read_file(runtime_ / L"plugins/weather/main.lua"), "return {}");
  EXPECT_EQ(read_file(runtime_ / L"plugins" / kBundleMarkerName), build_id_);
  const std::string expected = "arg --apply-update-later\narg --apply-update\narg x y\narg Ärger \"quoted\"\ncwd " +
                               path_text(app_) + "\nVEMRA_PORTABLE_EXECUTABLE " + path_text(launcher_) +
                               "\nVEMRA_BUNDLED_PLUGIN_DIR " + path_text(runtime_ / L"plugins") +
                               "\nVEMRA_WRAPPER_PID " + std::to_string(r.process_id) + "\nVEMRA_PORTABLE_DIR -\n";
  EXPECT_EQ(log(), expected);
}

TEST_F(WindowsLauncher, ExitCodeIsTheApplicationsClampedToAByte) {
  struct Case {
    const char* inner;
    long launcher;
  };
  for (const Case& c : {Case{"0", 0}, Case{"255", 255}, Case{"300", 255}, Case{"-1", 0}, Case{"-2147483647", 0}}) {
    ScopedEnv exit_env("STAND_IN_EXIT", c.inner);
    EXPECT_EQ(start({}).code, c.launcher) << c.inner;
  }
}

TEST_F(WindowsLauncher, CheckPackageInAnyPositionInstallsWithoutStarting) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--check-package"},
                                               std::vector<std::string>{"a", "--check-package", "b"}}) {
    fs::remove_all(local_);
    const End r = start(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_TRUE(fs::is_regular_file(runtime_ / L"vemra-inner.exe"));
    EXPECT_TRUE(fs::is_regular_file(runtime_ / L"plugins/weather/manifest.json"));
  }
  EXPECT_EQ(log(), "") << "the application was started";
}

TEST_F(WindowsLauncher, RuntimeFileOfTheRightSizeAndAnEditedPluginAreKept) {
  ASSERT_EQ(start({"--check-package"}).code, 0);
  const std::string same_size(std::string("pretend library").size(), '#');
  write_file(runtime_ / L"VCRUNTIME140.dll", same_size);
  write_file(runtime_ / L"plugins/weather/main.lua", "edited");
  fs::remove(runtime_ / L"plugins/weather/manifest.json");
  ASSERT_EQ(start({"--check-package"}).code, 0);
  EXPECT_EQ(read_file(runtime_ / L"VCRUNTIME140.dll"), same_size);
  EXPECT_EQ(read_file(runtime_ / L"plugins/weather/main.lua"), "edited");
  EXPECT_EQ(read_file(runtime_ / L"plugins/weather/manifest.json"), "{}") << "a deleted file is restored";
}

// Launchers let go at one moment into one runtime folder: while it is empty (each unpacks
// everything, and the application one of them started already runs when the others move their
// copy into place) and once it is complete (each rewrites the bundle's marker).
TEST_F(WindowsLauncher, LaunchersStartedTogetherAllSucceed) {
  constexpr int kLaunchers = 5;
  for (int round = 0; round < 6; ++round) {
    const bool empty = round % 2 == 0;
    if (empty) fs::remove_all(local_);
    std::vector<Started> started;
    for (int i = 0; i < kLaunchers; ++i) started.push_back(start_suspended(launcher_, {}));
    for (const Started& s : started) {
      if (s.created) ResumeThread(s.info.hThread);
    }
    for (const Started& s : started) {
      const End r = finish(s);
      EXPECT_EQ(r.code, 0) << (empty ? "empty" : "complete") << " runtime folder, round " << round;
      for (const Box& box : r.boxes) ADD_FAILURE() << box.text;
    }
  }
  EXPECT_EQ(read_file(runtime_ / L"plugins" / kBundleMarkerName), build_id_);
  EXPECT_EQ(read_file(runtime_ / L"plugins/weather/main.lua"), "return {}");
  EXPECT_EQ(read_file(runtime_ / L"VCRUNTIME140.dll"), "pretend library");
  for (const auto& entry : fs::recursive_directory_iterator(runtime_)) {
    EXPECT_FALSE(has_extension_ascii(entry.path(), "tmp")) << path_text(entry.path());
  }
}

TEST_F(WindowsLauncher, PortableMarkerFileSetsThePortableFolder) {
  fs::create_directory(app_ / L".vemra-portable");
  ASSERT_EQ(start({}).code, 0);
  EXPECT_NE(log().find("VEMRA_PORTABLE_DIR -\n"), std::string::npos) << "a folder named like the marker: " << log();
  fs::remove(app_ / L".vemra-portable");
  write_file(app_ / L".vemra-portable", "Vemra portable\n");
  fs::remove(log_);
  ASSERT_EQ(start({}).code, 0);
  EXPECT_NE(log().find("VEMRA_PORTABLE_DIR " + path_text(app_) + "\n"), std::string::npos) << log();
}

TEST_F(WindowsLauncher, WithoutLocalAppDataTheRuntimeLiesInTheTemporaryFolder) {
  const fs::path temp = dir_.path() / L"temp";
  fs::create_directories(temp);
  ScopedEnv no_local("LOCALAPPDATA", nullptr);
  ScopedEnv tmp("TMP", temp.native());
  ASSERT_EQ(start({"--check-package"}).code, 0);
  EXPECT_TRUE(fs::is_regular_file(temp / L"Vemra/runtime" / path_from_utf8(build_id_) / L"vemra-inner.exe"));
  EXPECT_FALSE(fs::exists(local_));
}

TEST_F(WindowsLauncher, FailureIsAnErrorBoxCaptionedVemraAndExitCodeOne) {
  // A file where the plugins folder belongs.
  write_file(runtime_ / L"plugins", "in the way");
  const End r = start({});
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0].caption, "Vemra");
  EXPECT_TRUE(r.boxes[0].text.starts_with("Cannot create Vemra plugins folder: ")) << r.boxes[0].text;
  EXPECT_NE(r.boxes[0].text.find(" (os error "), std::string::npos) << r.boxes[0].text;
  EXPECT_TRUE(r.boxes[0].icon);
  EXPECT_EQ(log(), "");
}

TEST_F(WindowsLauncher, JunctionOnTheWayIsRefused) {
  fs::create_directories(dir_.path() / L"elsewhere");
  fs::create_directories(runtime_ / L"plugins");
  if (!test::make_folder_link(dir_.path() / L"elsewhere", runtime_ / L"plugins/weather")) {
    GTEST_SKIP() << "this system makes no junctions";
  }
  const End r = start({});
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0].text, "Cannot unpack Vemra plugins through a symbolic link");
  EXPECT_FALSE(fs::exists(dir_.path() / L"elsewhere/main.lua"));
}

TEST_F(WindowsLauncher, ApplyModeSaysWhatIsMissingInItsBox) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string target = path_text(dir_.path() / L"installed.exe");
  const std::vector<Case> cases = {
      {{"--apply-update"}, "Missing Vemra process ID"},
      {{"--apply-update", "12x", "a", "b"}, "Missing Vemra process ID"},
      {{"--apply-update", "1"}, "Missing update file"},
      {{"--apply-update", "1", "staged"}, "Missing Vemra.exe path"},
      {{"--apply-update", "0", path_text(dir_.path() / L"none"), target, updates::sha256_hex("")},
       "The verified update file is missing"},
  };
  for (const Case& c : cases) {
    const End r = start(c.args);
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(r.boxes.size(), 1u) << c.message;
    EXPECT_EQ(r.boxes[0].text, c.message);
  }
  EXPECT_FALSE(fs::exists(local_)) << "nothing is unpacked in apply mode";
}

TEST(WindowsLauncherPackage, ProgramWithoutCarriedItemsSaysSoInABox) {
  const End r = run(from_build_tree(VEMRA_LAUNCHER_STUB), {});
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0].caption, "Vemra");
  EXPECT_EQ(r.boxes[0].text, "Cannot read the Vemra package: the launcher's payload is damaged");
}

}  // namespace
}  // namespace vemra::launcher
