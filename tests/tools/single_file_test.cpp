// The launcher the build makes, carrying the real application.
#include <gtest/gtest.h>

#include "launcher/payload.h"
#include "support/temp_dir.h"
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

}  // namespace
}  // namespace vemra::launcher
