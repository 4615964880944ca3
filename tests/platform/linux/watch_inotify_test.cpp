#include "platform/linux/watch_inotify.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <thread>

#include "support/inotify_watches.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "utils/channel.h"

namespace vemra::platform::linux_desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs one watcher on a platform thread and collects what it sends.
class WatcherRun {
 public:
  WatcherRun() {
    auto created = PlatformThreads::create();
    if (!created) throw std::runtime_error(created.error().chain());
    threads_ = std::move(created).value();
    auto [tx, rx] = make_channel<std::uint8_t>();
    sender_ = std::move(tx);
    receiver_ = std::move(rx);
  }
  ~WatcherRun() { threads_->stop(); }

  // Returns once the watcher watches every folder of `watched`: a change before that is unseen.
  template <class Body>
  void start(Body body, std::initializer_list<fs::path> watched = {}) {
    threads_->spawn("test-watcher", [body, send = sender_, stop = threads_->stop_share()] {
      body([send](std::uint8_t kind) { return send.send(kind); }, stop);
    });
    sender_.reset();
    ASSERT_TRUE(test::wait_until([&] { return test::inotify_watches_all(watched); }, 30s));
  }

  // Codes that arrive within `window`.
  std::vector<std::uint8_t> received(std::chrono::milliseconds window) {
    std::vector<std::uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + window;
    while (std::chrono::steady_clock::now() < deadline) {
      auto r = receiver_.recv_timeout(deadline - std::chrono::steady_clock::now());
      if (r) out.push_back(*r.item);
    }
    return out;
  }
  // Waits for the first code, generously.
  std::optional<std::uint8_t> next(std::chrono::milliseconds timeout = 30s) {
    auto r = receiver_.recv_timeout(timeout);
    if (!r) return std::nullopt;
    return *r.item;
  }
  void drop_receiver() { receiver_.close(); }
  void stop() { threads_->stop(); }

 private:
  std::unique_ptr<PlatformThreads> threads_;
  Sender<std::uint8_t> sender_;
  Receiver<std::uint8_t> receiver_;
};

TEST(WatchFolderTree, FileCreatedInANewSubfolderIsSeen) {
  test::TempDir dir;
  fs::create_directories(dir / "Desktop");
  WatcherRun run;
  run.start([folder = dir / "Desktop"](SourceKindSender send,
                                        PlatformStopShare stop) { watch_folder_tree(send, folder, kWatchDesktop, stop); },
            {dir / "Desktop"});
  fs::create_directories(dir / "Desktop/new/deeper");
  EXPECT_EQ(run.next(), kWatchDesktop);
  run.received(300ms);  // the burst of the folder creation
  dir.write("Desktop/new/deeper/app.desktop", "[Desktop Entry]\n");
  EXPECT_EQ(run.next(), kWatchDesktop);
}

TEST(WatchFolderTree, MissingFolderEndsSilently) {
  test::TempDir dir;
  WatcherRun run;
  testing::internal::CaptureStderr();
  run.start([folder = dir / "missing"](SourceKindSender send, PlatformStopShare stop) {
    watch_folder_tree(send, folder, kWatchStartMenu, stop);
  });
  run.stop();  // joins at once: the thread already ended
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(WatchAppsFolder, NewDesktopEntrySendsAppsFolder) {
  test::TempDir dir;
  fs::create_directories(dir / "share/applications");
  WatcherRun run;
  run.start([folders = std::vector<fs::path>{dir / "missing/applications", dir / "share/applications"}](
                SourceKindSender send, PlatformStopShare stop) { watch_apps_folder(send, folders, stop); },
            {dir / "share/applications"});
  dir.write("share/applications/editor.desktop", "[Desktop Entry]\nName=Editor\n");
  EXPECT_EQ(run.next(), kWatchAppsFolder);
}

TEST(WatchAppsFolder, FolderMadeLaterIsWatchedAndItsComingAndGoingReported) {
  test::TempDir dir;
  const fs::path apps = dir / "share/applications";
  WatcherRun run;
  run.start([folders = std::vector<fs::path>{apps}](SourceKindSender send,
                                                    PlatformStopShare stop) { watch_apps_folder(send, folders, stop); },
            {dir.path()});
  dir.write("unrelated.txt", "x");  // other names in the parent are no change
  fs::create_directories(apps);
  EXPECT_EQ(run.next(), kWatchAppsFolder);
  ASSERT_TRUE(test::wait_until([&] { return test::inotify_watches(apps); }, 30s));
  EXPECT_FALSE(test::inotify_watches(dir.path())) << "the parent is left once the folder is there";
  run.received(300ms);  // what the creation sent
  dir.write("share/applications/editor.desktop", "[Desktop Entry]\nName=Editor\n");
  EXPECT_EQ(run.next(), kWatchAppsFolder);
  run.received(300ms);
  fs::remove_all(dir / "share");
  EXPECT_EQ(run.next(), kWatchAppsFolder);
  ASSERT_TRUE(test::wait_until([&] { return test::inotify_watches(dir.path()); }, 30s));
}

// Two missing folders below one parent share the kernel's one watch of it.
TEST(WatchAppsFolder, MissingFoldersWithOneParentAreBothSeen) {
  test::TempDir dir;
  WatcherRun run;
  run.start([folders = std::vector<fs::path>{dir / "a/applications", dir / "b/applications"}](
                SourceKindSender send, PlatformStopShare stop) { watch_apps_folder(send, folders, stop); },
            {dir.path()});
  fs::create_directories(dir / "b");
  EXPECT_EQ(run.next(), kWatchAppsFolder);
  ASSERT_TRUE(test::wait_until([&] { return test::inotify_watches(dir / "b"); }, 30s));
  fs::create_directories(dir / "a/applications");
  EXPECT_EQ(run.next(), kWatchAppsFolder);
  ASSERT_TRUE(test::wait_until([&] { return test::inotify_watches(dir / "a/applications"); }, 30s));
}

// A desktop without dpkg or flatpak is ordinary: the watcher ends without a word.
TEST(WatchPackageCatalog, NothingToWatchEndsSilently) {
  test::TempDir dir;
  WatcherRun run;
  testing::internal::CaptureStderr();
  run.start([&](SourceKindSender send, PlatformStopShare stop) {
    PackageCatalogPaths paths;
    paths.dpkg_status = dir / "no-dpkg/status";
    paths.flatpak_exports = {dir / "no-flatpak/exports/share/applications"};
    watch_package_catalog(send, paths, stop);
  });
  run.stop();  // joins at once: the thread already ended
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(WatchPackageCatalog, BurstGivesOneReportAfterTheQuietPeriod) {
  test::TempDir dir;
  fs::create_directories(dir / "dpkg");
  fs::create_directories(dir / "flatpak/exports/share/applications");
  dir.write("dpkg/status", "Package: a\n");
  PackageCatalogPaths paths;
  paths.dpkg_status = dir / "dpkg/status";
  paths.flatpak_exports = {dir / "flatpak/exports/share/applications"};
  WatcherRun run;
  run.start([paths](SourceKindSender send, PlatformStopShare stop) { watch_package_catalog(send, paths, stop); },
            {dir / "dpkg", dir / "flatpak/exports/share/applications"});
  dir.write("dpkg/unrelated", "x");  // other files of the folder are no package change
  for (int i = 0; i < 4; ++i) {
    // dpkg's way: a new file renamed over the old one.
    dir.write("dpkg/status-new", "Package: a\nVersion: " + std::to_string(i) + "\n");
    fs::rename(dir / "dpkg/status-new", dir / "dpkg/status");
    std::this_thread::sleep_for(300ms);
  }
  dir.write("flatpak/exports/share/applications/org.example.App.desktop", "[Desktop Entry]\n");
  // The report comes when the watcher gets to it; a report per change would have come before it.
  EXPECT_EQ(run.next(), kWatchAppsFolder);
  EXPECT_TRUE(run.received(2500ms).empty());
}

TEST(WatchCustomDirectories, ChangesAreReportedOnceAndANewListOnlyReopens) {
  test::TempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  auto list = std::make_shared<std::pair<std::mutex, std::vector<fs::path>>>();
  list->second = {dir / "a", dir / "a"};
  WatcherRun run;
  run.start([list](SourceKindSender send, PlatformStopShare stop) {
    watch_custom_directories(
        send,
        [list] {
          std::lock_guard lock(list->first);
          return list->second;
        },
        nullptr, stop);
  }, {dir / "a"});
  for (int i = 0; i < 5; ++i) dir.write("a/file" + std::to_string(i) + ".txt", "x");
  EXPECT_EQ(run.next(), kWatchCustomDirectories);
  EXPECT_TRUE(run.received(1500ms).empty()) << "one report for the burst";
  {
    std::lock_guard lock(list->first);
    list->second = {dir / "b", dir / "a"};
  }
  // The new list is picked up within the watcher's 1 s wait; a change before that goes unseen.
  ASSERT_TRUE(test::wait_until([&] { return test::inotify_watches_all({dir / "b"}); }, 30s));
  EXPECT_TRUE(run.received(1500ms).empty()) << "a new list reports nothing by itself";
  dir.write("b/more.txt", "x");
  EXPECT_EQ(run.next(), kWatchCustomDirectories);
}

TEST(InotifyTree, QueueOverflowCountsAsAChange) {
  test::TempDir dir;
  InotifyTree tree;
  ASSERT_TRUE(tree.add_tree(dir.path()));
  // More events than the kernel queues (16384 by default) before anything is read.
  for (int i = 0; i < 9000; ++i) {
    const auto p = dir / ("f" + std::to_string(i));
    dir.write(p.filename().string(), "");
    fs::remove(p);
  }
  EXPECT_TRUE(tree.read_changes());
  fs::create_directories(dir / "after");
  std::this_thread::sleep_for(100ms);
  tree.read_changes();
  dir.write("after/x", "");
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(tree.read_changes()) << "watches work again after the overflow";
}

}  // namespace
}  // namespace vemra::platform::linux_desktop
