// The launcher the build makes, carrying the real application.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "launcher/payload.h"
#include "support/temp_dir.h"
#include "support/x11_session.h"
#include "updates/run_process.h"

namespace vemra::launcher {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;

const fs::path kLauncher = fs::path(VEMRA_BINARY_DIR) / "tools/vemra";

int run(const std::vector<std::string>& args, const fs::path& err_file) { return test::run_process(args, err_file).code; }

TEST(SingleFileLauncher, CheckPackageUnpacksARunnableApplicationAndThePlugins) {
  if (!fs::exists(kLauncher)) GTEST_SKIP() << "the launcher is not built";
  TempDir home;
  ScopedEnv home_env("HOME", home.path().c_str());
  ScopedEnv data_env("XDG_DATA_HOME", nullptr);
  ScopedEnv qpa("QT_QPA_PLATFORM", "offscreen");
  ASSERT_EQ(run({kLauncher.string(), "--check-package"}, home / "err"), 0) << read_file(home / "err");
  auto payload = read_payload_table(kLauncher);
  ASSERT_TRUE(payload.ok()) << payload.error().chain();
  const fs::path runtime = home / ".local/share/Vemra/runtime" / payload->build_id;
  for (const char* name : {"vemra-inner", "libstdc++.so.6", "libgcc_s.so.1"}) {
    EXPECT_TRUE(fs::is_regular_file(runtime / name)) << name;
  }
  EXPECT_EQ(read_file(runtime / "plugins/.vemra-bundle-build-id"), payload->build_id);
  for (const char* plugin : {"google-translate", "steam-games", "weather"}) {
    EXPECT_TRUE(fs::is_regular_file(runtime / "plugins" / plugin / "manifest.json")) << plugin;
  }
  // The unpacked application loads from there and answers in its update-apply mode.
  EXPECT_EQ(run({(runtime / "vemra-inner").string(), "--apply-update", "x"}, home / "inner.err"), 1);
  EXPECT_EQ(read_file(home / "inner.err"), "Error: missing parent process ID for update\n");
}

bool wait_for_file(const fs::path& p) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(p) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return fs::exists(p);
}

// Ends the launcher with SIGTERM; its exit code, -1 when it does not end in time.
int stop_launcher(pid_t pid) {
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

pid_t start_launcher(const fs::path& program) {
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

// The application started through the launcher on a private display, in portable mode: its
// data lands beside the launcher, and a stop request to the launcher ends both in order.
TEST(SingleFileLauncher, RunsTheApplicationPortablyAndStopsItWithTheLauncher) {
  if (!fs::exists(kLauncher)) GTEST_SKIP() << "the launcher is not built";
  test::X11Session x;
  TempDir user;
  for (const char* sub : {"home/.config", "home/.local/share", "home/.cache", "system-share", "runtime"}) {
    fs::create_directories(user / sub);
  }
  chmod((user / "runtime").c_str(), 0700);
  ScopedEnv home("HOME", (user / "home").c_str());
  ScopedEnv config("XDG_CONFIG_HOME", (user / "home/.config").c_str());
  ScopedEnv data("XDG_DATA_HOME", (user / "home/.local/share").c_str());
  ScopedEnv cache("XDG_CACHE_HOME", (user / "home/.cache").c_str());
  ScopedEnv data_dirs("XDG_DATA_DIRS", (user / "system-share").c_str());
  ScopedEnv runtime("XDG_RUNTIME_DIR", (user / "runtime").c_str());
  ScopedEnv qpa("QT_QPA_PLATFORM", "xcb");
  ScopedEnv backend("QT_QUICK_BACKEND", "software");
  ScopedEnv portable("VEMRA_PORTABLE_DIR", nullptr);
  ScopedEnv lsan("LSAN_OPTIONS", "detect_leaks=0");

  const fs::path app = user / "Vemra Portable";
  fs::create_directories(app);
  fs::copy_file(kLauncher, app / "vemra");
  user.write("Vemra Portable/.vemra-portable", "Vemra portable\n");
  user.write("Vemra Portable/.vemra-shortcut-choice-v3", "choice recorded\n");

  const pid_t pid = start_launcher(app / "vemra");
  ASSERT_GT(pid, 0);
  // A first run copies the built-in plugins and saves its settings in the portable folder.
  EXPECT_TRUE(wait_for_file(app / "data/config.json"));
  EXPECT_TRUE(fs::is_regular_file(app / "plugins/.vemra-bundle-build-id"));
  EXPECT_EQ(stop_launcher(pid), 0);
  EXPECT_FALSE(fs::exists(user / "home/.config/vemra/config.json")) << "the per-user folder was used";
}

}  // namespace
}  // namespace vemra::launcher
