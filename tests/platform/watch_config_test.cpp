#include "platform/watch_config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"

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
  std::thread watcher([&] {
    watch_config_file([&] { return ++notices < 2; }, path);
  });
  // Each save is one notice; the second notice is refused and ends the thread.
  for (int i = 0; i < 40 && notices.load() < 2; ++i) {
    dir.write("config.json", "{\"n\": " + std::to_string(i) + "}");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }
  watcher.join();
  EXPECT_EQ(notices.load(), 2);
}

}  // namespace
}  // namespace vemra::platform
