// Launchers packed around a stand-in application and run as real processes.
#include "launcher/launcher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "launcher/payload.h"
#include "launcher/plugin_bundle.h"
#include "support/temp_dir.h"
#include "updates/run_process.h"
#include "updates/sha256.h"

extern char** environ;

namespace vemra::launcher {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;

using test::ProcessEnd;

ProcessEnd run(const fs::path& program, const std::vector<std::string>& args, const fs::path& err_file) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::run_process(argv, err_file);
}

class Launcher : public testing::Test {
 protected:
  void SetUp() override {
    dir_.write("plugins-src/weather/main.lua", "return {}");
    dir_.write("plugins-src/weather/manifest.json", "{}");
    dir_.write("runtime-lib", "pretend library");
    fs::create_directories(dir_ / "app");
    launcher_ = dir_ / "app/vemra";
    const ProcessEnd packed = run(VEMRA_PACK,
                           {launcher_.string(), VEMRA_LAUNCHER_STUB, (dir_ / "plugins-src").string(),
                            std::string("vemra-inner=") + VEMRA_STAND_IN_INNER,
                            "libfake.so.1=" + (dir_ / "runtime-lib").string()},
                           dir_ / "pack.err");
    ASSERT_EQ(packed.code, 0) << packed.err;
    auto payload = read_payload_table(launcher_);
    ASSERT_TRUE(payload.ok()) << payload.error().chain();
    runtime_ = dir_ / "local/Vemra/runtime" / payload->build_id;
  }
  std::string log() const { return fs::exists(log_) ? read_file(log_) : ""; }
  ProcessEnd start(const std::vector<std::string>& args) { return run(launcher_, args, dir_ / "launcher.err"); }

  TempDir dir_;
  fs::path launcher_, runtime_;
  fs::path log_ = dir_ / "inner.log";
  ScopedEnv data_env_{"XDG_DATA_HOME", (dir_ / "local").c_str()};
  ScopedEnv log_env_{"STAND_IN_LOG", log_.c_str()};
  ScopedEnv portable_env_{"VEMRA_PORTABLE_DIR", nullptr};
  // Failures go to the error stream only, never to a box that would wait for a click.
  ScopedEnv qpa_env_{"QT_QPA_PLATFORM", "offscreen"};
};

TEST_F(Launcher, UnpacksAndStartsTheApplicationWithItsArgumentsAndVariables) {
  ScopedEnv exit_env("STAND_IN_EXIT", "7");
  const ProcessEnd r = start({"--apply-update-later", "--apply-update", "x y"});
  EXPECT_EQ(r.code, 7) << r.err;
  EXPECT_EQ(read_file(runtime_ / "libfake.so.1"), "pretend library");
  EXPECT_EQ(read_file(runtime_ / "plugins/weather/main.lua"), "return {}");
  EXPECT_EQ(read_file(runtime_ / "plugins" / kBundleMarkerName), runtime_.filename().string());
  const std::string expected = "arg --apply-update-later\narg --apply-update\narg x y\ncwd " + (dir_ / "app").string() +
                               "\nVEMRA_PORTABLE_EXECUTABLE " + launcher_.string() + "\nVEMRA_BUNDLED_PLUGIN_DIR " +
                               (runtime_ / "plugins").string() + "\nVEMRA_WRAPPER_PID ";
  EXPECT_TRUE(log().starts_with(expected)) << log();
  EXPECT_NE(log().find("VEMRA_PORTABLE_DIR -\n"), std::string::npos) << log();
}

TEST_F(Launcher, StopSignalReachesTheApplication) {
  ScopedEnv wait_env("STAND_IN_WAIT", "1");
  std::string program = launcher_.string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (log().find("VEMRA_PORTABLE_DIR") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(log().find("VEMRA_PORTABLE_DIR"), std::string::npos) << "the application did not start";
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << "the application ended by the forwarded signal";
}

TEST_F(Launcher, CheckPackageInAnyPositionInstallsWithoutStarting) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--check-package"},
                                               std::vector<std::string>{"a", "--check-package", "b"}}) {
    fs::remove_all(dir_ / "local");
    const ProcessEnd r = start(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(runtime_ / "vemra-inner"));
    EXPECT_TRUE(fs::is_regular_file(runtime_ / "plugins/weather/manifest.json"));
  }
  EXPECT_EQ(log(), "") << "the application was started";
}

TEST_F(Launcher, RuntimeFileOfTheRightSizeIsKept) {
  ASSERT_EQ(start({"--check-package"}).code, 0);
  const std::string same_size(std::string("pretend library").size(), '#');
  dir_.write(fs::relative(runtime_ / "libfake.so.1", dir_.path()).string(), same_size);
  dir_.write(fs::relative(runtime_ / "plugins/weather/main.lua", dir_.path()).string(), "edited");
  ASSERT_EQ(start({"--check-package"}).code, 0);
  EXPECT_EQ(read_file(runtime_ / "libfake.so.1"), same_size);
  EXPECT_EQ(read_file(runtime_ / "plugins/weather/main.lua"), "edited");
}

TEST_F(Launcher, PortableMarkerFileSetsThePortableFolder) {
  fs::create_directory(dir_ / "app/.vemra-portable");
  ASSERT_EQ(start({}).code, 0);
  EXPECT_NE(log().find("VEMRA_PORTABLE_DIR -\n"), std::string::npos) << "a folder named like the marker: " << log();
  fs::remove(dir_ / "app/.vemra-portable");
  dir_.write("app/.vemra-portable", "Vemra portable\n");
  fs::remove(log_);
  ASSERT_EQ(start({}).code, 0);
  EXPECT_NE(log().find("VEMRA_PORTABLE_DIR " + (dir_ / "app").string() + "\n"), std::string::npos) << log();
}

TEST_F(Launcher, UnpackFailureIsReportedWithExitCodeOne) {
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directories(runtime_ / "plugins");
  fs::create_directory_symlink(dir_ / "elsewhere", runtime_ / "plugins/weather");
  const ProcessEnd r = start({});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Cannot unpack Vemra plugins through a symbolic link"), std::string::npos) << r.err;
  EXPECT_EQ(log(), "");
}

TEST_F(Launcher, WithoutDataFoldersTheRuntimeLiesInTheTemporaryFolder) {
  TempDir temp;
  ScopedEnv no_data("XDG_DATA_HOME", nullptr);
  ScopedEnv no_home("HOME", nullptr);
  ScopedEnv runtime_dir("XDG_RUNTIME_DIR", temp.path().c_str());
  ASSERT_EQ(start({"--check-package"}).code, 0);
  EXPECT_TRUE(fs::is_regular_file(temp / "Vemra/runtime" / runtime_.filename().string() / "vemra-inner"));
}

TEST_F(Launcher, ApplyModeReplacesTheLauncherOrSaysWhatIsMissing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string target = (dir_ / "installed").string();
  const std::vector<Case> cases = {
      {{"--apply-update"}, "Missing Vemra process ID"},
      {{"--apply-update", "12x", "a", "b"}, "Missing Vemra process ID"},
      {{"--apply-update", "1"}, "Missing update file"},
      {{"--apply-update", "1", "staged"}, "Missing vemra path"},
      {{"--apply-update", "1", "staged", target}, "Missing update SHA-256"},
      {{"--apply-update", "0", (dir_ / "none").string(), target, updates::sha256_hex("")},
       "The verified update file is missing"},
  };
  for (const Case& c : cases) {
    const ProcessEnd r = start(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Vemra: " + c.message + "\n");
  }
  // A process id that no longer runs is not waited for.
  const std::string package = "#!/bin/sh\necho restarted >> '" + log_.string() + "'\n";
  const fs::path staged = dir_.write("staged", package);
  const ProcessEnd r = start({"--apply-update", "4294967295", staged.string(), target, updates::sha256_hex(package)});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(staged));
  EXPECT_TRUE(read_file(target).starts_with("#!/bin/sh"));
  EXPECT_TRUE(fs::exists(runtime_.parent_path()) == false) << "nothing is unpacked in apply mode";
}

TEST(LauncherPackage, ProgramWithoutCarriedItemsSaysSo) {
  TempDir dir;
  ScopedEnv qpa("QT_QPA_PLATFORM", "offscreen");
  const ProcessEnd r = run(VEMRA_LAUNCHER_STUB, {}, dir / "err");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Vemra: Cannot read the Vemra package: the launcher's payload is damaged\n");
}

TEST(LauncherExitCode, ClampedToTheByteRange) {
  struct Case {
    long long in;
    int out;
  };
  for (const Case& c : {Case{0, 0}, Case{7, 7}, Case{255, 255}, Case{300, 255}, Case{-1, 0}, Case{-2147483647, 0}}) {
    EXPECT_EQ(clamp_exit_code(c.in), c.out) << c.in;
  }
}

TEST(LauncherArguments, CheckPackageIsLookedForAfterArgumentZero) {
  EXPECT_FALSE(has_check_package_arg({"--check-package"}));
  EXPECT_TRUE(has_check_package_arg({"vemra", "x", "--check-package"}));
  EXPECT_FALSE(has_check_package_arg({"vemra", "--check-packages"}));
}

}  // namespace
}  // namespace vemra::launcher
