#include "updates/update_apply.h"

#include "updates/update_apply_p.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "run_process.h"
#include "support/temp_dir.h"
#include "support/threads.h"
#include "updates/process.h"
#include "updates/sha256.h"
#include "updates/update_download.h"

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
      {{"1", "staged", target}, "missing update package SHA-256"},
      {{"4294967295", (dir / "gone").string(), target, sha256_hex("")}, "the verified update package is missing"},
      {{"4294967295", dir.path().string(), target, sha256_hex("")}, "the verified update package is missing"},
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
  const std::vector<std::string> args = {"4294967295", staged.string(), target.string(), sha256_hex("new")};
  Status s = apply_update(args, application_apply_texts());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().chain(), "could not replace vemra with the verified update");
  EXPECT_EQ(read_file(staged), "new");
  Status l = apply_update(args, launcher_apply_texts());
  EXPECT_EQ(l.error().chain(), "Could not replace vemra: No such file or directory (os error 2)");
}

TEST(ApplyUpdate, WaitsForTheProgramThenReplacesKeepsItsModeAndRestartsIt) {
  TempDir dir;
  const fs::path target = dir.write("vemra", "#!/bin/sh\nexit 0\n");
  chmod(target.c_str(), 0750);
  const fs::path marker = dir / "restarted";
  const std::string package = "#!/bin/sh\necho ok > '" + marker.string() + "'\n";
  const fs::path staged = dir.write(".vemra-update-1", package);
  const pid_t running = fork();
  if (running == 0) {
    pause();
    _exit(0);
  }
  Status result;
  std::atomic<test::KernelThreadId> helper_id{0};
  std::thread helper([&] {
    helper_id = test::kernel_thread_id();
    result = apply_update({"+" + std::to_string(running), staged.string(), target.string(), sha256_hex(package)},
                          application_apply_texts());
  });
  // Once the helper sleeps it waits for the program's end; until then the program stays as it is.
  EXPECT_TRUE(test::wait_until([&] { return helper_id.load() != 0; }));
  EXPECT_TRUE(test::wait_until_sleeping(helper_id.load()));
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
  Status s = apply_update({"4294967295", staged.string(), target.string(), sha256_hex("not a program")},
                          application_apply_texts());
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(s.error().chain().starts_with("restart Vemra after updating: ")) << s.error().chain();
  EXPECT_EQ(read_file(target), "not a program");
}

// The package as the download verified it, then rewritten, swapped or linked before the helper
// moves it: the old program stays whole and nothing is started.
TEST(ApplyUpdate, PackageChangedAfterVerificationIsNotInstalled) {
  TempDir dir;
  const fs::path marker = dir / "started";
  const std::string verified = "#!/bin/sh\necho verified > '" + marker.string() + "'\n";
  const std::string evil = "#!/bin/sh\necho evil > '" + marker.string() + "'\n";
  struct Case {
    const char* name;
    std::function<void(const fs::path& staged)> change;
  };
  const std::vector<Case> cases = {
      {"rewritten", [&](const fs::path& staged) { dir.write(staged.filename().string(), evil); }},
      {"one byte more", [&](const fs::path& staged) { dir.write(staged.filename().string(), verified + " "); }},
      {"linked", [&](const fs::path& staged) {
         const fs::path other = dir.write("other", verified);
         fs::remove(staged);
         fs::create_symlink(other, staged);
       }},
  };
  for (const Case& c : cases) {
    const fs::path target = dir.write("vemra", "old");
    const fs::path staged = dir.write(".vemra-update-2", verified);
    c.change(staged);
    for (const ApplyUpdateTexts* texts : {&application_apply_texts(), &launcher_apply_texts()}) {
      Status s = apply_update({"4294967295", staged.string(), target.string(), sha256_hex(verified)}, *texts);
      ASSERT_FALSE(s.ok()) << c.name;
      EXPECT_EQ(s.error().chain(), texts->staged_file_changed) << c.name;
      EXPECT_EQ(read_file(target), "old") << c.name;
    }
    fs::remove(staged);
  }
  EXPECT_EQ(application_apply_texts().staged_file_changed,
            "the update package changed after it was verified; Vemra was not replaced");
  EXPECT_FALSE(fs::exists(marker));
}

// Private folders the helper made beside the target.
std::vector<fs::path> private_folders(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().starts_with(".vemra-apply-")) found.push_back(e.path());
  }
  return found;
}

// Another process changes the staging path while the helper installs: it renames a file over
// it, puts a link in its place, or rewrites the staged file through a hard link it holds. The
// helper installs only the bytes it copied and hashed itself, so the other file is never
// installed: a change after the open leaves the verified bytes (or, when the bytes themselves
// changed before they were copied, a refusal and the old program); a change once the copy is
// verified changes nothing.
TEST(ApplyUpdate, StagingPathChangedDuringTheInstallNeverInstallsTheOtherFile) {
  const std::string verified = "#!/bin/sh\n# verified\nexit 0\n";
  const std::string evil = "#!/bin/sh\n# evil\nexit 0\n";
  enum class Change { RenamedOver, Symlinked, RewrittenThroughHardLink };
  struct Case {
    InstallStep step;
    Change change;
    std::string installed;  // the target afterwards
  };
  const std::vector<Case> cases = {
      {InstallStep::StagedOpened, Change::RenamedOver, verified},
      {InstallStep::StagedOpened, Change::Symlinked, verified},
      {InstallStep::StagedOpened, Change::RewrittenThroughHardLink, "old"},
      {InstallStep::CopyVerified, Change::RenamedOver, verified},
      {InstallStep::CopyVerified, Change::Symlinked, verified},
      {InstallStep::CopyVerified, Change::RewrittenThroughHardLink, verified},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(static_cast<int>(c.step)) + "/" + std::to_string(static_cast<int>(c.change));
    TempDir dir;
    const fs::path target = dir.write("vemra", "old");
    chmod(target.c_str(), 0755);
    const fs::path staged = dir.write(".vemra-update-3", verified);
    const fs::path other = dir.write("other", evil);
    const fs::path held_link = dir / "held-link";
    fs::create_hard_link(staged, held_link);
    bool changed = false;
    const InstallStepHook hook = [&](InstallStep step) {
      if (step != c.step) return;
      changed = true;
      if (step == InstallStep::CopyVerified) {
        // The copy is the helper's own: one private folder beside the target, for this user only.
        const auto folders = private_folders(dir.path());
        ASSERT_EQ(folders.size(), 1u);
        struct stat st {};
        ASSERT_EQ(lstat(folders[0].c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());
      }
      switch (c.change) {
        case Change::RenamedOver:
          fs::rename(other, staged);
          break;
        case Change::Symlinked:
          fs::remove(staged);
          fs::create_symlink(other, staged);
          break;
        case Change::RewrittenThroughHardLink:
          dir.write("held-link", evil);
          break;
      }
    };
    const ApplyUpdateTexts& texts = application_apply_texts();
    Status s = apply_update({"4294967295", staged.string(), target.string(), sha256_hex(verified)}, texts, hook);
    EXPECT_TRUE(changed) << name;
    EXPECT_EQ(read_file(target), c.installed) << name;
    if (c.installed == verified) {
      EXPECT_TRUE(s.ok()) << name << ": " << s.error().chain();
    } else {
      ASSERT_FALSE(s.ok()) << name;
      EXPECT_EQ(s.error().chain(), texts.staged_file_changed) << name;
    }
    EXPECT_TRUE(private_folders(dir.path()).empty()) << name << ": the private folder is left behind";
  }
}

// Nothing but a regular file is a package: a FIFO or a folder at the staging path is refused at
// once (the open does not block on a FIFO) and the program stays.
TEST(ApplyUpdate, StagingPathThatIsNoRegularFileIsRefused) {
  TempDir dir;
  const fs::path target = dir.write("vemra", "old");
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  for (const fs::path& staged : {fifo, dir / "folder"}) {
    Status s = apply_update({"4294967295", staged.string(), target.string(), sha256_hex("")},
                            application_apply_texts(), {});
    ASSERT_FALSE(s.ok()) << staged;
    EXPECT_EQ(s.error().chain(), "the verified update package is missing");
    EXPECT_EQ(read_file(target), "old");
  }
  EXPECT_TRUE(private_folders(dir.path()).empty());
}

// A staged file bigger than any package the download accepts is not the verified package: one
// that is sparse (large without data) or keeps growing while the helper copies it is refused as
// too large (a growing one the helper read to its end before it passed the limit no longer has
// the verified digest: changed), and no more than the package limit of it is ever written. The
// real entry runs as a process whose file-size limit is that limit: a write past it would end the
// helper with SIGXFSZ.
TEST(ApplyUpdate, StagedFileLargerThanAnyPackageIsRefusedBeforeTheLimitIsWritten) {
  static_assert(kMaxPackageBytes % 512 == 0);
  const std::string verified = "#!/bin/sh\nexit 0\n";
  enum class Kind { Sparse, OneByteOver, Growing };
  for (const Kind kind : {Kind::Sparse, Kind::OneByteOver, Kind::Growing}) {
    const int name = static_cast<int>(kind);
    TempDir dir;
    const fs::path target = dir.write("vemra", "old");
    const fs::path staged = dir.write(".vemra-update-4", verified);
    std::atomic<bool> helper_done{false};
    std::thread grower;
    if (kind == Kind::Sparse) fs::resize_file(staged, std::uint64_t{1} << 30);
    if (kind == Kind::OneByteOver) fs::resize_file(staged, kMaxPackageBytes + 1);
    if (kind == Kind::Growing) {
      // Appends real bytes until the helper has ended, up to a good way past the limit.
      grower = std::thread([&] {
        std::ofstream out(staged, std::ios::binary | std::ios::app);
        const std::string chunk(1 << 20, 'g');
        for (std::uint64_t size = verified.size(); !helper_done && size < kMaxPackageBytes + (64u << 20);
             size += chunk.size()) {
          out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
          out.flush();
        }
      });
    }
    // dash counts the limit in blocks of 512 bytes.
    const test::ProcessEnd end = test::run_process(
        {"/bin/sh", "-c", "ulimit -f " + std::to_string(kMaxPackageBytes / 512) + " && exec \"$0\" \"$@\"",
         VEMRA_ENTRY_PROBE, "--apply-update", "4294967295", staged.string(), target.string(), sha256_hex(verified)},
        dir / "err.txt");
    helper_done = true;
    if (grower.joinable()) grower.join();
    EXPECT_EQ(end.code, 1) << name << ": " << end.err;
    const std::string too_large = "Error: " + application_apply_texts().staged_file_too_large + "\n";
    const std::string changed = "Error: " + application_apply_texts().staged_file_changed + "\n";
    if (kind == Kind::Growing) {
      EXPECT_TRUE(end.err == too_large || end.err == changed) << name << ": " << end.err;
    } else {
      EXPECT_EQ(end.err, too_large) << name;
    }
    EXPECT_EQ(read_file(target), "old") << name;
    EXPECT_TRUE(private_folders(dir.path()).empty()) << name;
  }
  EXPECT_EQ(application_apply_texts().staged_file_too_large,
            "the staged file is larger than an update package may be (268435456 bytes); Vemra was not replaced");
}

}  // namespace
}  // namespace vemra::updates
