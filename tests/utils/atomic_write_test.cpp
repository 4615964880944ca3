#include "utils/atomic_write.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/wait.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vemra {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

// Names in `folder` that look like temporary files of an atomic write.
std::vector<std::string> temp_files(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (name.size() > 4 && name.front() == '.' && name.ends_with(".tmp")) out.push_back(name);
  }
  return out;
}

TEST(AtomicWrite, ReplacesContentAndLeavesNoTemporaryFile) {
  TempDir dir;
  fs::path target = dir / "config.json";
  ASSERT_TRUE(atomic_write_file(target, "old\n").ok());
  ASSERT_TRUE(atomic_write_file(target, "{\n  \"new\": true\n}\n").ok());
  EXPECT_EQ(read_file(target), "{\n  \"new\": true\n}\n");
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST(AtomicWrite, CreatesMissingFolders) {
  TempDir dir;
  fs::path target = dir / "a" / "b" / "history.json";
  ASSERT_TRUE(atomic_write_file(target, "x").ok());
  EXPECT_EQ(read_file(target), "x");
}

TEST(AtomicWrite, EmptyContentGivesEmptyFile) {
  TempDir dir;
  ASSERT_TRUE(atomic_write_file(dir / "empty", "").ok());
  EXPECT_EQ(fs::file_size(dir / "empty"), 0u);
}

TEST(AtomicWrite, TemporaryNameCarriesFileNameProcessAndCounter) {
  fs::path temp = atomic_write_temp_path(fs::path("data") / "config.json", 17);
  std::string name = temp.filename().string();
#if defined(_WIN32)
  std::string pid = std::to_string(GetCurrentProcessId());
#else
  std::string pid = std::to_string(getpid());
#endif
  EXPECT_EQ(name, ".config.json." + pid + ".17.tmp");
  EXPECT_EQ(temp.parent_path(), fs::path("data"));
  std::uint64_t a = next_atomic_write_counter();
  EXPECT_EQ(next_atomic_write_counter(), a + 1);
}

TEST(AtomicWrite, BareFileNameWritesIntoTheCurrentFolder) {
  TempDir dir;
  fs::path before = fs::current_path();
  fs::current_path(dir.path());
  Status s = atomic_write_file("plain.txt", "here");
  fs::current_path(before);
  ASSERT_TRUE(s.ok()) << s.error().chain();
  EXPECT_EQ(read_file(dir / "plain.txt"), "here");
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST(AtomicWrite, TargetsWithoutParentOrFileNameAreRefused) {
  struct Case {
    fs::path target;
    std::string message;
  };
  TempDir dir;
  const Case cases[] = {
      {fs::path(), "missing parent"},
      {dir.path().root_path(), "missing parent"},
      {dir / "sub" / "..", "missing filename"},
      {dir / "sub" / "", "missing filename"},
  };
  for (const Case& c : cases) {
    Status s = atomic_write_file(c.target, "x");
    ASSERT_FALSE(s.ok()) << c.target;
    EXPECT_EQ(s.error().chain(), c.message) << c.target;
  }
}

TEST(AtomicWrite, StaleTemporaryFileOfACrashedRunDoesNotMakeTheWriteFail) {
  TempDir dir;
  fs::path target = dir / "config.json";
  ASSERT_TRUE(atomic_write_file(target, "old").ok());
  // A crashed earlier process with our process id left files under the names we take next.
  std::uint64_t next = next_atomic_write_counter() + 1;
  std::vector<fs::path> stale;
  for (std::uint64_t c = next; c < next + 5; ++c) {
    stale.push_back(atomic_write_temp_path(target, c));
    dir.write(stale.back().filename().string(), "half-written garbage");
  }
  Status s = atomic_write_file(target, "new");
  ASSERT_TRUE(s.ok()) << s.error().chain();
  EXPECT_EQ(read_file(target), "new");
  for (const fs::path& p : stale) EXPECT_EQ(read_file(p), "half-written garbage");  // not ours to remove
}

#if !defined(_WIN32)
// The process id of a process that has ended.
pid_t ended_process() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST(AtomicWrite, StartUpSweepRemovesOnlyTemporaryFilesOfEndedWriters) {
  TempDir dir;
  const std::string dead = std::to_string(ended_process());
  const std::string ours = std::to_string(getpid());
  const std::string alive = std::to_string(getppid());
  struct Case { std::string name; bool removed; };
  const Case cases[] = {
      {".config.json." + dead + ".3.tmp", true},
      {".history.json." + dead + ".17.tmp", true},
      {".app-index-v11.json." + dead + ".1.tmp", true},
      {".config.json." + ours + ".3.tmp", false},   // a write of this process may be under way
      {".config.json." + alive + ".3.tmp", false},  // and one of another running process
      {"config.json", false},
      {"config.json." + dead + ".3.tmp", false},    // no leading dot
      {".config.json." + dead + ".tmp", false},     // one number only
      {".config.json.0" + dead + ".3.tmp", false},  // a leading zero is not ours
      {".config.json." + dead + ".3x.tmp", false},
      {"." + dead + ".3.tmp", false},               // no target name
      {".config.json." + dead + ".3.tmp.bak", false},
  };
  for (const Case& c : cases) dir.write(c.name, "half");
  fs::create_directory(dir / (".folder." + dead + ".1.tmp"));
  fs::create_symlink(dir / "config.json", dir / (".link." + dead + ".1.tmp"));
  dir.write("sub/.config.json." + dead + ".3.tmp", "half");  // only the folder itself is swept

  EXPECT_EQ(remove_stale_atomic_write_temps(dir.path()), 3u);
  for (const Case& c : cases) EXPECT_EQ(!fs::exists(dir / c.name), c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir / (".folder." + dead + ".1.tmp")));
  EXPECT_TRUE(fs::is_symlink(dir / (".link." + dead + ".1.tmp")));
  EXPECT_TRUE(fs::exists(dir / ("sub/.config.json." + dead + ".3.tmp")));
  EXPECT_EQ(remove_stale_atomic_write_temps(dir / "absent"), 0u);
}
#endif

// A failed rename must leave the old content whole and no temporary file behind. Running as
// root, permissions do not make rename fail, so the target is a non-empty folder: renaming a
// file over it fails (EISDIR) for every user.
TEST(AtomicWrite, FailedRenameLeavesTheOldTargetWholeAndRemovesTheTemporary) {
  TempDir dir;
  fs::path target = dir / "history.json";
  dir.write("history.json/keep.txt", "precious");
  Status s = atomic_write_file(target, "replacement");
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().os_code(), 0);
  EXPECT_EQ(read_file(target / "keep.txt"), "precious");
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST(AtomicWrite, ParentThatIsAFileFailsAndChangesNothing) {
  TempDir dir;
  dir.write("blocker", "file, not a folder");
  Status s = atomic_write_file(dir / "blocker" / "config.json", "x");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(read_file(dir / "blocker"), "file, not a folder");
}

TEST(AtomicWrite, ConcurrentWritesToOneTargetLeaveOneCompleteVersion) {
  TempDir dir;
  fs::path target = dir / "shared.json";
  const std::string a(200000, 'a'), b(300000, 'b');
  std::atomic<int> failures{0};
  std::thread ta([&] {
    for (int i = 0; i < 20; ++i) failures += !atomic_write_file(target, a).ok();
  });
  std::thread tb([&] {
    for (int i = 0; i < 20; ++i) failures += !atomic_write_file(target, b).ok();
  });
  ta.join();
  tb.join();
  EXPECT_EQ(failures.load(), 0);
  std::string got = read_file(target);
  EXPECT_TRUE(got == a || got == b);
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

#if !defined(_WIN32)
TEST(AtomicWrite, KeepsThePermissionsOfTheReplacedFile) {
  TempDir dir;
  fs::path target = dir / "secret.json";
  ASSERT_TRUE(atomic_write_file(target, "v1").ok());
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(atomic_write_file(target, "v2").ok());
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Files that can hold secrets are the owner's alone, new or replacing a readable one.
TEST(AtomicWrite, OwnerOnlyFilesDropGroupAndOtherAccess) {
  TempDir dir;
  fs::path fresh = dir / "fresh.json";
  fs::path shared = dir / "shared.json";
  ASSERT_TRUE(atomic_write_file(shared, "v1").ok());
  ASSERT_EQ(chmod(shared.c_str(), 0644), 0);
  ASSERT_TRUE(atomic_write_private_file(fresh, "v1").ok());
  ASSERT_TRUE(atomic_write_private_file(shared, "v2").ok());
  for (const fs::path& path : {fresh, shared}) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
  }
  EXPECT_EQ(read_file(shared), "v2");
}

// A writer killed in the middle of its writes leaves the target holding one complete version.
TEST(AtomicWrite, WriterKilledMidWriteLeavesTheTargetWhole) {
  TempDir dir;
  fs::path target = dir / "index.json";
  const std::string old_content(1 << 20, 'o');
  ASSERT_TRUE(atomic_write_file(target, old_content).ok());
  const std::string new_content(32 << 20, 'n');

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (;;) (void)atomic_write_file(target, new_content);
  }
  // Kill it once a temporary file exists, i.e. while a write is under way.
  EXPECT_TRUE(test::wait_until([&] { return !temp_files(dir.path()).empty(); }));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);

  std::string got = read_file(target);
  EXPECT_TRUE(got == old_content || got == new_content) << "target holds " << got.size() << " bytes";
  // The stale temporary file of the dead writer does not disturb the next write.
  ASSERT_TRUE(atomic_write_file(target, "after").ok());
  EXPECT_EQ(read_file(target), "after");
}
#endif

}  // namespace
}  // namespace vemra
