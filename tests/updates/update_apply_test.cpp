#include "updates/update_apply.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "updates/process.h"

namespace vemra::updates {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

bool wait_for_file(const fs::path& p) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(p) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fs::exists(p);
}

TEST(ProcessId, DecimalWithOptionalPlusWithinThirtyTwoBits) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> id;
  };
  const std::vector<Case> cases = {{"42", 42},          {"+42", 42},          {"0", 0},
                                   {"4294967295", 4294967295u}, {"4294967296", std::nullopt}, {"-1", std::nullopt},
                                   {"12a", std::nullopt}, {"", std::nullopt},  {"+", std::nullopt},
                                   {" 1", std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(parse_process_id(c.text), c.id) << c.text;
  }
}

TEST(ApplyUpdate, MissingPiecesLeaveTheProgramUntouched) {
  TempDir dir;
  const std::string target = dir.write("vemra", "old").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "missing parent process ID for update"},
      {{"-5", "a", target}, "missing parent process ID for update"},
      {{"1"}, "missing update staging path"},
      {{"1", "staged"}, "missing Vemra executable path"},
      {{"4294967295", (dir / "gone").string(), target}, "the verified update package is missing"},
      {{"4294967295", dir.path().string(), target}, "the verified update package is missing"},
  };
  for (const Case& c : cases) {
    Status s = apply_update(c.args, application_apply_texts());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().chain(), c.message);
    EXPECT_EQ(read_file(target), "old");
  }
}

TEST(ApplyUpdate, FailedReplaceKeepsBothFiles) {
  TempDir dir;
  const fs::path staged = dir.write("staged", "new");
  const fs::path target = dir / "no-such-folder/vemra";
  Status s = apply_update({"4294967295", staged.string(), target.string()}, application_apply_texts());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().chain(), "could not replace vemra with the verified update");
  EXPECT_EQ(read_file(staged), "new");
  Status l = apply_update({"4294967295", staged.string(), target.string()}, launcher_apply_texts());
  EXPECT_EQ(l.error().chain(), "Could not replace vemra: No such file or directory (os error 2)");
}

TEST(ApplyUpdate, WaitsForTheProgramThenReplacesKeepsItsModeAndRestartsIt) {
  TempDir dir;
  const fs::path target = dir.write("vemra", "#!/bin/sh\nexit 0\n");
  chmod(target.c_str(), 0750);
  const fs::path marker = dir / "restarted";
  const fs::path staged = dir.write(".vemra-update-1", "#!/bin/sh\necho ok > '" + marker.string() + "'\n");
  const pid_t running = fork();
  if (running == 0) {
    pause();
    _exit(0);
  }
  Status result;
  std::thread helper([&] { result = apply_update({"+" + std::to_string(running), staged.string(), target.string()},
                                                 application_apply_texts()); });
  // Whatever the helper does meanwhile, the program stays as it is until its process ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(read_file(target), "#!/bin/sh\nexit 0\n");
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);
  helper.join();
  ASSERT_TRUE(result.ok()) << result.error().chain();
  EXPECT_FALSE(fs::exists(staged));
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  ASSERT_TRUE(wait_for_file(marker)) << "the updated program was not started";
}

TEST(ApplyUpdate, RestartFailureIsReportedAfterTheReplace) {
  TempDir dir;
  const fs::path target = dir.write("vemra", "old");
  const fs::path staged = dir.write("staged", "not a program");
  Status s = apply_update({"4294967295", staged.string(), target.string()}, application_apply_texts());
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(s.error().chain().starts_with("restart Vemra after updating: ")) << s.error().chain();
  EXPECT_EQ(read_file(target), "not a program");
}

}  // namespace
}  // namespace vemra::updates
