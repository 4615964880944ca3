#include "platform/watch_config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "support/threads.h"
#include "support/wait.h"

namespace vemra::platform {
namespace {

namespace fs = std::filesystem;

// Keeps the modification time fixed, as a coarse clock would.
void write_with_time(const fs::path& path, const std::string& text, fs::file_time_type time) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  fs::last_write_time(path, time);
}

TEST(ConfigFileWatch, FirstLookOnlyRecords) {
  test::TempDir dir;
  const auto path = dir.write("config.json", "{}");
  ConfigFileWatch watch(path);
  EXPECT_FALSE(watch.poll());
  EXPECT_FALSE(watch.poll());
  dir.write("config.json", "{\"a\": 1}");
  EXPECT_TRUE(watch.poll());
  EXPECT_FALSE(watch.poll());
}

TEST(ConfigFileWatch, FileCreatedAfterStartIsReportedFromItsNextChange) {
  test::TempDir dir;
  const auto path = dir / "config.json";
  ConfigFileWatch watch(path);
  EXPECT_FALSE(watch.poll());
  dir.write("config.json", "{}");
  EXPECT_FALSE(watch.poll());
  dir.write("config.json", "{\"b\": 2}");
  EXPECT_TRUE(watch.poll());
}

TEST(ConfigFileWatch, ChangeWithinOneTimeStampTickIsNoticed) {
  test::TempDir dir;
  const auto path = dir / "config.json";
  const auto tick = fs::file_time_type::clock::now();
  write_with_time(path, "{}", tick);
  ConfigFileWatch watch(path);
  ASSERT_FALSE(watch.poll());
  write_with_time(path, "{\"hotkey\": \"Alt+Space\"}", tick);  // same time, other size
  EXPECT_TRUE(watch.poll());
}

TEST(ConfigFileWatch, ReplacingRenameWithSameSizeAndTimeIsNoticed) {
#ifdef _WIN32
  GTEST_SKIP() << "the stamp has no file identity on Windows";
#endif
  test::TempDir dir;
  const auto path = dir / "config.json";
  const auto tick = fs::file_time_type::clock::now();
  write_with_time(path, "{\"a\": 1}", tick);
  ConfigFileWatch watch(path);
  ASSERT_FALSE(watch.poll());
  const auto tmp = dir / ".config.json.tmp";
  write_with_time(tmp, "{\"a\": 2}", tick);
  fs::rename(tmp, path);
  EXPECT_TRUE(watch.poll());
}

TEST(ConfigFileWatch, MissingFileKeepsLastStamp) {
  test::TempDir dir;
  const auto path = dir.write("config.json", "{}");
  ConfigFileWatch watch(path);
  ASSERT_FALSE(watch.poll());
  fs::remove(path);
  EXPECT_FALSE(watch.poll());
  dir.write("config.json", "{\"c\": 3}");
  EXPECT_TRUE(watch.poll());
}

TEST(WatchConfigFile, SendsANoticeAndEndsWhenTheReceiverIsGone) {
  test::TempDir dir;
  const auto path = dir.write("config.json", "{}");
  std::atomic<int> notices{0};
  std::atomic<test::KernelThreadId> watcher_id{0};
  std::thread watcher([&] {
    watcher_id = test::kernel_thread_id();
    watch_config_file([&] { return ++notices < 2; }, path);
  });
  // Asleep after its first look, which only notes the file as it is: a save from then on is a
  // change. Each save is one notice; the second notice is refused and ends the thread. The next
  // save comes once the first is noticed, so the two are never one change.
  // Where the thread's state cannot be read, saves are repeated until one is noticed.
  EXPECT_TRUE(test::wait_until([&] { return watcher_id.load() != 0; }));
  EXPECT_TRUE(test::wait_until_sleeping(watcher_id.load()));
  for (int i = 1; notices.load() < 1 && i <= 20; ++i) {
    dir.write("config.json", "{\"n\": " + std::string(static_cast<std::size_t>(i), '1') + "}");
    test::wait_until([&] { return notices.load() >= 1; }, std::chrono::seconds(3));
  }
  ASSERT_GE(notices.load(), 1);
  dir.write("config.json", "{\"n\": 2222222222222222222222222}");
  watcher.join();
  EXPECT_EQ(notices.load(), 2);
}

}  // namespace
}  // namespace vemra::platform
