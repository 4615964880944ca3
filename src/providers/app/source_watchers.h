// The source change watchers: threads that notice installed applications, Desktop files,
// package installs and custom-folder files changing, and name the discovery source to rescan
// on one channel to the search worker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/model/enums.h"
#include "platform/platform_threads.h"
#include "platform/watch_sources.h"
#include "utils/channel.h"

namespace vemra::discovery {

// Unbounded, many senders, one receiver (the search worker).
using SourceChangeSender = Sender<DiscoverySource>;
using SourceChangeReceiver = Receiver<DiscoverySource>;

// The custom index folders as the custom-folder watcher reads them on every pass; the search
// worker replaces them when the setting changes.
class WatchedCustomDirectories {
 public:
  explicit WatchedCustomDirectories(std::vector<std::filesystem::path> folders = {}) : folders_(std::move(folders)) {}

  std::vector<std::filesystem::path> copy() const {
    std::lock_guard lock(mutex_);
    return folders_;
  }
  void replace(std::vector<std::filesystem::path> folders) {
    std::lock_guard lock(mutex_);
    folders_ = std::move(folders);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> folders_;
};

using SharedCustomDirectories = std::shared_ptr<WatchedCustomDirectories>;

// A folder tree whose changes name one source.
struct FolderWatch {
  std::filesystem::path folder;
  DiscoverySource source = DiscoverySource::Desktop;
  bool operator==(const FolderWatch&) const = default;
};

// The folder trees watched on this system: the user's Desktop (Desktop). There are no Start
// Menu folders here, and the package folders are the package catalogue's. On Windows: the two
// Start menus (StartMenu), the two Desktops (Desktop) and the package folders (AppsFolder).
std::vector<FolderWatch> folder_watch_list();

// The watcher bodies, run on their own threads until the stop state says stop.
struct SourceWatcherBodies {
  std::function<void(platform::SourceKindSender, std::filesystem::path, std::uint8_t, platform::PlatformStopShare)>
      folder_tree;
  std::function<void(platform::SourceKindSender, platform::PlatformStopShare)> package_catalog;
  std::function<void(platform::SourceKindSender, platform::PlatformStopShare)> apps_folder;
  std::function<void(platform::SourceKindSender, std::function<std::vector<std::filesystem::path>()>,
                     platform::PlatformStopShare)>
      custom_directories;
};

// The watchers of this system: inotify on application folders, dpkg and flatpak, folder trees
// and custom folders with their fingerprint polls; on Windows the change notifications of the
// folders and the shell's notices about the AppsFolder.
SourceWatcherBodies system_source_watcher_bodies();

// A sender of the channel as the watcher bodies take it: one source code per call; false once
// the receiver is gone. Codes that name no source are dropped.
platform::SourceKindSender source_kind_sender(SourceChangeSender sender);

// Starts one thread per folder of `folders`, then the package catalogue, application folder and
// custom-folder watchers, each registered with `threads` (which stops and joins them) and each
// with a sender of its own; returns the receiving end.
SourceChangeReceiver start_source_watchers(SharedCustomDirectories custom_directories,
                                           platform::PlatformThreads& threads, const SourceWatcherBodies& bodies,
                                           const std::vector<FolderWatch>& folders);

// The same with this system's folder list and watchers.
SourceChangeReceiver start_source_watchers(SharedCustomDirectories custom_directories,
                                           platform::PlatformThreads& threads);

}  // namespace vemra::discovery
