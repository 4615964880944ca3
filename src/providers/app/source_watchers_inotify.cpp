// The watcher bodies of this system. They are the platform layer's (inotify, in
// vemra_platform_linux); executables that start the watchers link that library.
#include "platform/source_watchers.h"
#include "providers/app/source_watchers.h"
#include "utils/path_fingerprint.h"

namespace vemra::discovery {

namespace fs = std::filesystem;

SourceWatcherBodies inotify_source_watcher_bodies() {
  SourceWatcherBodies bodies;
  bodies.folder_tree = [](platform::SourceKindSender send, fs::path folder, std::uint8_t kind,
                          platform::PlatformStopShare stop) {
    platform::watch_folder_tree(std::move(send), std::move(folder), kind, std::move(stop));
  };
  bodies.package_catalog = [](platform::SourceKindSender send, platform::PlatformStopShare stop) {
    platform::watch_package_catalog(std::move(send), std::move(stop));
  };
  bodies.apps_folder = [](platform::SourceKindSender send, platform::PlatformStopShare stop) {
    // Settings panels are desktop entries in these same folders, so a change here is a Control
    // Panel change too; without the second code a new panel would wait for the periodic rescan.
    platform::SourceKindSender both = [send = std::move(send)](std::uint8_t kind) {
      const bool sent = send(kind);
      if (kind == static_cast<std::uint8_t>(DiscoverySource::AppsFolder))
        return send(static_cast<std::uint8_t>(DiscoverySource::ControlPanel)) && sent;
      return sent;
    };
    platform::watch_apps_folder(std::move(both), std::move(stop));
  };
  bodies.custom_directories = [](platform::SourceKindSender send, std::function<std::vector<fs::path>()> folders,
                                 platform::PlatformStopShare stop) {
    platform::watch_custom_directories(
        std::move(send), std::move(folders),
        [](const std::vector<fs::path>& list) -> std::optional<std::uint64_t> { return fingerprint_path_list(list); },
        std::move(stop));
  };
  return bodies;
}

}  // namespace vemra::discovery
