#include "providers/app/source_watchers.h"

#include <string>
#include <utility>

#include "platform/desktop_shortcut.h"

namespace vemra::discovery {

namespace fs = std::filesystem;

std::vector<FolderWatch> folder_watch_list() {
  std::vector<FolderWatch> list;
  if (auto desktop = platform::desktop_folder()) list.push_back({*desktop, DiscoverySource::Desktop});
  return list;
}

platform::SourceKindSender source_kind_sender(SourceChangeSender sender) {
  return [sender = std::move(sender)](std::uint8_t kind) {
    if (kind > static_cast<std::uint8_t>(DiscoverySource::CustomDirectories)) return true;
    return sender.send(static_cast<DiscoverySource>(kind));
  };
}

SourceChangeReceiver start_source_watchers(SharedCustomDirectories custom_directories,
                                           platform::PlatformThreads& threads, const SourceWatcherBodies& bodies,
                                           const std::vector<FolderWatch>& folders) {
  auto [sender, receiver] = make_channel<DiscoverySource>();
  const platform::PlatformStopShare stop = threads.stop_share();
  for (const FolderWatch& watch : folders) {
    if (!bodies.folder_tree) break;
    const std::string name = watch.source == DiscoverySource::Desktop ? "watch-desktop" : "watch-folder";
    threads.spawn(name, [body = bodies.folder_tree, send = source_kind_sender(sender), folder = watch.folder,
                         kind = static_cast<std::uint8_t>(watch.source), stop] { body(send, folder, kind, stop); });
  }
  if (bodies.package_catalog) {
    threads.spawn("watch-packages",
                  [body = bodies.package_catalog, send = source_kind_sender(sender), stop] { body(send, stop); });
  }
  if (bodies.apps_folder) {
    threads.spawn("watch-apps", [body = bodies.apps_folder, send = source_kind_sender(sender), stop] { body(send, stop); });
  }
  if (bodies.custom_directories) {
    auto read_folders = [custom_directories] {
      return custom_directories ? custom_directories->copy() : std::vector<fs::path>{};
    };
    threads.spawn("watch-custom", [body = bodies.custom_directories, send = source_kind_sender(sender),
                                   read_folders, stop] { body(send, read_folders, stop); });
  }
  sender.reset();  // a send fails only once the worker has let go of the receiver
  return std::move(receiver);
}

SourceChangeReceiver start_source_watchers(SharedCustomDirectories custom_directories,
                                           platform::PlatformThreads& threads) {
  return start_source_watchers(std::move(custom_directories), threads, inotify_source_watcher_bodies(),
                               folder_watch_list());
}

}  // namespace vemra::discovery
