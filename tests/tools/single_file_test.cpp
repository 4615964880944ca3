// The launcher the build makes, carrying the real application.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "launcher/payload.h"
#include "support/temp_dir.h"

extern char** environ;

namespace vemra::launcher {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;

const fs::path kLauncher = fs::path(VEMRA_BINARY_DIR) / "tools/vemra";

int run(const std::vector<std::string>& args, const fs::path& err_file) {
  std::vector<std::string> storage = args;
  std::vector<char*> argv;
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&fa);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

}  // namespace
}  // namespace vemra::launcher
