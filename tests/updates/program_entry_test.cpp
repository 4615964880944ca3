// The program entry run as a real process (a probe whose run only notes how it was reached).
#include "updates/program_entry.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "run_process.h"
#include "support/temp_dir.h"

namespace vemra::startup {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;

class ProgramEntry : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "app");
    app_ = fs::canonical(dir_ / "app");
  }
  // Runs the probe as the installed program of the "app" folder; the exit code.
  int start(const std::vector<std::string>& args) {
    std::vector<std::string> argv{VEMRA_ENTRY_PROBE};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run_process(argv, dir_ / "err", dir_.path()).code;
  }
  std::string log() const { return fs::exists(log_) ? read_file(log_) : ""; }
  std::string err() const { return read_file(dir_ / "err"); }
  std::string normal_run() const { return "run " + fs::canonical(dir_.path()).string() + " -\n"; }

  TempDir dir_;
  fs::path app_;
  fs::path log_ = dir_ / "probe.log";
  ScopedEnv exe_{"VEMRA_PORTABLE_EXECUTABLE", (dir_ / "app/vemra").c_str()};
  ScopedEnv log_env_{"VEMRA_PROBE_LOG", log_.c_str()};
  ScopedEnv portable_{"VEMRA_PORTABLE_DIR", nullptr};
  ScopedEnv bundle_{"VEMRA_BUNDLED_PLUGIN_DIR", nullptr};
};

TEST_F(ProgramEntry, PortableMarkerFileRunsPortableFromTheProgramFolder) {
  dir_.write("app/.vemra-portable", "Vemra portable\n");
  EXPECT_EQ(start({}), 0) << err();
  EXPECT_EQ(log(), "run " + app_.string() + " " + app_.string() + "\n");
  EXPECT_FALSE(fs::exists(app_ / ".vemra-shortcut-choice-v3")) << "nobody could be asked";
}

TEST_F(ProgramEntry, SkippedMarkerRunsNormallyUnlessSetupIsAskedFor) {
  fs::create_directory(app_ / ".vemra-portable");  // a folder does not count
  dir_.write("app/.vemra-portable-skipped", "portable setup skipped\n");
  // "--apply-update" counts only as the first argument.
  EXPECT_EQ(start({"x", "--apply-update", "1", "a", "b"}), 0) << err();
  EXPECT_EQ(log(), normal_run());
  EXPECT_EQ(start({"--portable-setup"}), 0) << err();
  EXPECT_EQ(log(), normal_run() + normal_run());
  EXPECT_NE(err().find("Could not open the Vemra folder picker."), std::string::npos) << err();
}

TEST_F(ProgramEntry, RedirectStartsTheDeployedCopyOrIsForgotten) {
  const fs::path copy_log = dir_ / "copy.log";
  dir_.write("copy/vemra", "#!/bin/sh\necho started >> '" + copy_log.string() + "'\n");
  fs::permissions(dir_ / "copy/vemra", fs::perms::owner_all);
  dir_.write("app/.vemra-portable-target", "  " + (dir_ / "copy").string() + "\n");
  dir_.write("app/.vemra-portable-skipped", "");
  EXPECT_EQ(start({"--portable-setup"}), 0) << err();
  EXPECT_EQ(log(), "") << "the application ran here";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(copy_log) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(fs::exists(copy_log));

  fs::remove(dir_ / "copy/vemra");
  EXPECT_EQ(start({}), 0) << err();
  EXPECT_FALSE(fs::exists(app_ / ".vemra-portable-target"));
  EXPECT_EQ(log(), normal_run());
}

TEST_F(ProgramEntry, FailedPluginSyncFallsBackToTheNormalDataFolder) {
  dir_.write("bundled/.vemra-bundle-build-id", "id");
  dir_.write("bundled/weather/main.lua", "W");
  dir_.write("app/.vemra-portable", "");
  dir_.write("app/plugins", "a file where the plugins folder belongs");
  ScopedEnv bundle("VEMRA_BUNDLED_PLUGIN_DIR", (dir_ / "bundled").c_str());
  EXPECT_EQ(start({}), 0);
  EXPECT_EQ(log(), normal_run());
  EXPECT_NE(err().find("Vemra portable setup could not finish. The app will continue without portable mode.\n\n"
                       "synchronize bundled plugins: create plugin directory: "),
            std::string::npos)
      << err();
}

TEST_F(ProgramEntry, ApplyModeFailureIsReportedWithCauses) {
  EXPECT_EQ(start({"--apply-update", "x"}), 1);
  EXPECT_EQ(err(), "Error: missing parent process ID for update\n");
  EXPECT_EQ(log(), "");
}

TEST(ErrorReport, OutermostThenCauses) {
  EXPECT_EQ(error_report(Error("a")), "Error: a\n");
  EXPECT_EQ(error_report(Error("c").context("b").context("a")), "Error: a\n\nCaused by:\n    b\n    c\n");
}

}  // namespace
}  // namespace vemra::startup
