#include "providers/app/source_watchers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <thread>

#include "core/engine/search_worker.h"
#include "providers/app/discovery_adapter.h"
#include "platform/linux/watch_inotify.h"
#include "providers/app/control_panel_desktop.h"
#include "support/inotify_watches.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace vemra::discovery {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A private desktop: application folders, a Desktop folder and a package catalogue of its own.
class Desktop {
 public:
  // Without `with_apps`, the user's application folder is left to be made later, as on a fresh account.
  explicit Desktop(bool with_apps = true)
      : home_("HOME", dir_.path().c_str()),
        data_home_("XDG_DATA_HOME", (dir_ / "data").c_str()),
        data_dirs_("XDG_DATA_DIRS", (dir_ / "system").c_str()),
        config_home_("XDG_CONFIG_HOME", (dir_ / "config").c_str()),
        windir_("WINDIR", nullptr) {
    if (with_apps) fs::create_directories(apps());
    fs::create_directories(dir_ / "system/applications");
    fs::create_directories(dir_ / "Desktop");
    fs::create_directories(dir_ / "dpkg");
    fs::create_directories(dir_ / "custom");
    dir_.write("dpkg/status", "Package: x\n");
  }
  fs::path apps() const { return dir_ / "data/applications"; }
  fs::path custom() const { return dir_ / "custom"; }
  const fs::path& path() const { return dir_.path(); }

  // Installs an entry the way package managers do: written elsewhere, renamed into place.
  void install(const std::string& name, const std::string& text) const {
    const fs::path staged = dir_.write("staging/" + name, text);
    fs::rename(staged, apps() / name);
  }

  SourceWatcherBodies bodies() const {
    SourceWatcherBodies bodies = system_source_watcher_bodies();
    platform::linux_desktop::PackageCatalogPaths packages;
    packages.dpkg_status = dir_ / "dpkg/status";
    bodies.package_catalog = [packages](platform::SourceKindSender send, platform::PlatformStopShare stop) {
      platform::linux_desktop::watch_package_catalog(std::move(send), packages, std::move(stop));
    };
    return bodies;
  }

 private:
  test::TempDir dir_;
  test::ScopedEnv home_;
  test::ScopedEnv data_home_;
  test::ScopedEnv data_dirs_;
  test::ScopedEnv config_home_;
  test::ScopedEnv windir_;
};

constexpr const char* kPanel =
    "[Desktop Entry]\nType=Application\nName=Sound\nCategories=Settings;AudioVideo;\nExec=sound-settings\n";

std::unique_ptr<platform::PlatformThreads> make_threads() {
  auto threads = platform::PlatformThreads::create();
  if (!threads) std::abort();
  return std::move(*threads);
}

// Watches are armed on the watcher threads; a change before that would go unseen.
bool watches_armed(std::initializer_list<fs::path> folders) {
  return test::wait_until([&] { return test::inotify_watches_all(folders); }, 30s);
}

TEST(SourceWatchers, WatchListIsTheDesktopFolder) {
  Desktop desktop;
  EXPECT_EQ(folder_watch_list(), (std::vector<FolderWatch>{{desktop.path() / "Desktop", DiscoverySource::Desktop}}));
}

TEST(SourceWatchers, NewDesktopEntrySendsOneAppsFolderAndOneControlPanelNotice) {
  Desktop desktop;
  auto threads = make_threads();
  auto custom = std::make_shared<WatchedCustomDirectories>();
  SourceChangeReceiver changes = start_source_watchers(custom, *threads, desktop.bodies(), folder_watch_list());
  EXPECT_EQ(threads->registered_count(), 4u);
  ASSERT_TRUE(watches_armed({desktop.apps(), desktop.path() / "Desktop"}));

  desktop.install("sound-panel.desktop", kPanel);
  auto first = changes.recv_timeout(30s);
  ASSERT_EQ(first.status, RecvStatus::Item);
  EXPECT_EQ(*first.item, DiscoverySource::AppsFolder);
  // Settings panels live in the application folders too.
  auto panel = changes.recv_timeout(30s);
  ASSERT_EQ(panel.status, RecvStatus::Item);
  EXPECT_EQ(*panel.item, DiscoverySource::ControlPanel);
  EXPECT_EQ(changes.recv_timeout(500ms).status, RecvStatus::Timeout);

  // A file on the Desktop names the Desktop source.
  desktop.install("../../Desktop/x.desktop", kPanel);
  auto second = changes.recv_timeout(30s);
  ASSERT_EQ(second.status, RecvStatus::Item);
  EXPECT_EQ(*second.item, DiscoverySource::Desktop);
  threads->stop();
}

TEST(SourceWatchers, CustomFoldersReportBurstsOnceAndNewListsSilently) {
  Desktop desktop;
  auto threads = make_threads();
  auto custom = std::make_shared<WatchedCustomDirectories>();
  SourceChangeReceiver changes = start_source_watchers(custom, *threads, desktop.bodies(), {});
  custom->replace({desktop.custom()});
  ASSERT_TRUE(watches_armed({desktop.custom()}));  // the new list, picked up within its 1 s wait
  EXPECT_EQ(changes.try_recv().status, RecvStatus::Timeout);
  for (int i = 0; i < 5; ++i) {
    std::FILE* f = std::fopen((desktop.custom() / ("f" + std::to_string(i) + ".lnk")).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
  }
  auto got = changes.recv_timeout(30s);
  ASSERT_EQ(got.status, RecvStatus::Item);
  EXPECT_EQ(*got.item, DiscoverySource::CustomDirectories);
  EXPECT_EQ(changes.recv_timeout(700ms).status, RecvStatus::Timeout);
  threads->stop();
}

TEST(SourceWatchers, EveryWatcherStopsPromptlyOnTheStopEvent) {
  Desktop desktop;
  auto threads = make_threads();
  auto custom = std::make_shared<WatchedCustomDirectories>(std::vector<fs::path>{desktop.custom()});
  SourceChangeReceiver changes = start_source_watchers(custom, *threads, desktop.bodies(), folder_watch_list());
  ASSERT_TRUE(watches_armed({desktop.apps(), desktop.path() / "Desktop", desktop.custom(), desktop.path() / "dpkg"}));
  desktop.install("sound-panel.desktop", kPanel);  // leave the package watcher mid-burst too
  std::FILE* f = std::fopen((desktop.path() / "dpkg/status").c_str(), "a");
  ASSERT_NE(f, nullptr);
  std::fputs("Package: y\n", f);
  std::fclose(f);
  ASSERT_TRUE(test::wait_until([&] { return test::inotify_events_read(desktop.path() / "dpkg"); }));
  const auto started = Clock::now();
  threads->stop();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  std::cout << "[ measured ] all watchers joined " << elapsed.count() << " ms after the stop event\n";
  EXPECT_EQ(threads->registered_count(), 0u);
  EXPECT_LT(elapsed, 2s);  // generous: the watchers wake on the stop event itself
}

// Discovery as the worker reaches it, with the settings panels standing in for the application
// scan so that a change of the application folders shows in the index.
class PanelDiscovery : public engine::AppDiscovery {
 public:
  std::vector<SearchResult> scan_source(DiscoverySource source, const engine::AppIndexState&) override {
    if (source == DiscoverySource::AppsFolder || source == DiscoverySource::ControlPanel) {
      return scan_control_panel_source();
    }
    return {};
  }
  std::optional<std::uint64_t> source_fingerprint(DiscoverySource, const engine::AppIndexState&) override {
    return std::nullopt;
  }
  void rebuild_source_lookup(const engine::AppIndexState&) override {}
  std::vector<SearchResult> merge_app_sources(const engine::SourceRecords& sources) override {
    auto it = sources.find(DiscoverySource::AppsFolder);
    return it == sources.end() ? std::vector<SearchResult>{} : it->second;
  }
};

// A search worker's parts fed by the real source watchers of `desktop`, with its caches there.
engine::SearchWorkerParts watched_worker_parts(Desktop& desktop, platform::PlatformThreads& threads,
                                               std::shared_ptr<engine::AppDiscovery> discovery) {
  engine::SearchWorkerParts parts;
  parts.source_changes = start_source_watchers(std::make_shared<WatchedCustomDirectories>(), threads,
                                               desktop.bodies(), folder_watch_list());
  parts.discovery = std::move(discovery);
  parts.state.cache_path = desktop.path() / "cache/app-index-v11.json";
  parts.former_cache_path = desktop.path() / "cache/former.json";
  parts.load_config = [] { return LoadedConfig{}; };
  return parts;
}

TEST(SourceWatchers, NewSettingsPanelReachesTheWorkersIndex) {
  Desktop desktop;
  auto threads = make_threads();
  engine::SearchWorkerParts parts = watched_worker_parts(desktop, *threads, std::make_shared<PanelDiscovery>());
  engine::SearchWorker worker(std::move(parts));
  worker.start_up();
  ASSERT_TRUE(worker.run_pass());
  EXPECT_TRUE(worker.state().index->empty());
  ASSERT_TRUE(watches_armed({desktop.apps()}));

  const auto written = Clock::now();
  desktop.install("sound-panel.desktop", kPanel);
  const auto deadline = written + 10s;
  while (worker.state().index->empty() && Clock::now() < deadline) ASSERT_TRUE(worker.run_pass());
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - written);
  std::cout << "[ measured ] the new entry was in the index " << elapsed.count() << " ms after it was written\n";
  ASSERT_EQ(worker.state().index->size(), 1u);
  EXPECT_EQ(worker.state().index->id(0), "control-panel:sound-panel.desktop");
  EXPECT_EQ(worker.state().index->title(0), "Sound");
  threads->stop();
}

// Runs the worker's passes until `done` holds, for at most `timeout` after `since`.
template <class Done>
bool passes_until(engine::SearchWorker& worker, Done done, Clock::time_point since, Clock::duration timeout = 20s) {
  while (!done()) {
    if (Clock::now() - since > timeout || !worker.run_pass()) return false;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
  std::cout << "[ measured ] the index followed " << elapsed.count() << " ms after the change\n";
  return true;
}

TEST(SourceWatchers, ApplicationFolderMadeAfterTheStartIsIndexedAndForgottenWhenRemoved) {
  Desktop desktop(false);
  auto threads = make_threads();
  engine::SearchWorkerParts parts = watched_worker_parts(desktop, *threads, std::make_shared<DesktopAppDiscovery>());
  parts.state.config.desktop = false;
  engine::SearchWorker worker(std::move(parts));
  worker.start_up();
  ASSERT_TRUE(worker.run_pass());
  EXPECT_TRUE(worker.state().index->empty());
  ASSERT_TRUE(watches_armed({desktop.path()}));  // data/ is missing too: the home folder stands in

  auto has_editor = [&] {
    const auto& index = *worker.state().index;
    for (std::size_t i = 0; i < index.size(); ++i)
      if (index.title(i) == "Editor") return true;
    return false;
  };
  auto made = Clock::now();
  // Made the way installers do it: the folders, then at once the entry.
  fs::create_directories(desktop.apps());
  desktop.install("editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n");
  ASSERT_TRUE(passes_until(worker, has_editor, made)) << "an entry of the new folder reaches the index";

  ASSERT_TRUE(watches_armed({desktop.apps()}));
  made = Clock::now();
  desktop.install("viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n");
  ASSERT_TRUE(passes_until(worker, [&] { return worker.state().index->size() == 2; }, made))
      << "the new folder is watched itself";

  const auto removed = Clock::now();
  fs::remove_all(desktop.path() / "data");
  ASSERT_TRUE(passes_until(worker, [&] { return worker.state().index->empty(); }, removed))
      << "the entries of a removed folder are forgotten";

  ASSERT_TRUE(watches_armed({desktop.path()}));
  made = Clock::now();
  fs::create_directories(desktop.apps());
  desktop.install("editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n");
  EXPECT_TRUE(passes_until(worker, has_editor, made)) << "a folder made again is watched again";
  threads->stop();
}

}  // namespace
}  // namespace vemra::discovery
