#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "support/temp_dir.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vemra {
namespace {

#if !defined(_WIN32)
// The lock file lives in the runtime folder; every test gets a private one.
class SingleInstanceTest : public testing::Test {
 protected:
  test::TempDir dir;
  test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().c_str()};
};

// Runs acquire_single_instance in a child process: 0 when it got the guard, 3 when another
// instance holds it, 1 on an error.
int acquire_in_child() {
  const pid_t child = fork();
  if (child == 0) {
    auto guard = acquire_single_instance();
    _exit(!guard.ok() ? 1 : guard.value().has_value() ? 0 : 3);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
#else
using SingleInstanceTest = testing::Test;
#endif

TEST_F(SingleInstanceTest, SecondInstanceFindsTheGuardTakenUntilTheFirstEnds) {
  auto first = acquire_single_instance();
  ASSERT_TRUE(first.ok()) << first.error().chain();
  ASSERT_TRUE(first.value().has_value());
#if !defined(_WIN32)
  EXPECT_EQ(acquire_in_child(), 3);
#endif
  auto second = acquire_single_instance();
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second.value().has_value());

  // A moved guard is still held; only its release frees the way.
  std::optional<SingleInstance> moved = std::move(first).value();
  EXPECT_FALSE(acquire_single_instance().value().has_value());
  moved.reset();
#if !defined(_WIN32)
  EXPECT_EQ(acquire_in_child(), 0);
#endif
  auto third = acquire_single_instance();
  ASSERT_TRUE(third.ok());
  EXPECT_TRUE(third.value().has_value());
}

#if !defined(_WIN32)
TEST_F(SingleInstanceTest, ProgramsStartedByTheInstanceDoNotInheritTheGuard) {
  auto guard = acquire_single_instance();
  ASSERT_TRUE(guard.ok() && guard.value().has_value());
  // A child that runs another program: its descriptors close on exec, so the lock stays ours
  // alone and ends with this process, not with whatever it started.
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", "ls -l /proc/self/fd | grep -q Vemra.SingleInstance.lock && exit 4; exit 0",
          static_cast<char*>(nullptr));
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SingleInstanceTest, WithoutRuntimeFolderTheLockFolderMustBePrivate) {
  test::ScopedEnv no_runtime("XDG_RUNTIME_DIR", nullptr);
  test::ScopedEnv tmp("TMPDIR", dir.path().c_str());
  const std::filesystem::path folder = dir / ("vemra-" + std::to_string(getuid()));
  {
    auto guard = acquire_single_instance();
    ASSERT_TRUE(guard.ok()) << guard.error().chain();
    EXPECT_TRUE(guard.value().has_value());
  }
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::exists(folder / "Vemra.SingleInstance.lock"));

  // Others could take or remove a lock in a folder they can write: refused.
  chmod(folder.c_str(), 0777);
  auto open = acquire_single_instance();
  ASSERT_FALSE(open.ok());
  EXPECT_EQ(open.error().message(), "the single-instance lock folder " + folder.string() + " is not private");
}
#endif

}  // namespace
}  // namespace vemra
