/*
 * Starts the threads that report which discovery source needs a rescan. Watcher bodies are plain
 * functions in a SourceWatcherBodies, so a caller can supply its own or use the system set. Each
 * thread gets a body, the shared stop state and its own channel sender wrapped by
 * source_kind_sender, which turns numeric codes into DiscoverySource values. The caller keeps the
 * receiver, and the threads belong to the PlatformThreads passed in.
 */
#include "providers/app/source_watchers.h"

#include <string>
#include <utility>

#include "core/model/path.h"
#include "platform/source_watchers.h"
#include "utils/native_path.h"
#include "utils/path_fingerprint.h"
#if !defined(_WIN32)
#include "platform/desktop_shortcut.h"
#endif

namespace vemra::discovery {

namespace fs = std::filesystem;

#if defined(_WIN32)
// Each row joins a folder to the value of an environment variable. A row whose variable is not set
// is left out; whether the folder exists is not checked here.
std::vector<FolderWatch> folder_watch_list() {
  struct Row {
    const char* variable;
    const char* below;
    DiscoverySource source;
  };
  static constexpr Row kRows[] = {
      {"APPDATA", "Microsoft\\Windows\\Start Menu\\Programs", DiscoverySource::StartMenu},
      {"ProgramData", "Microsoft\\Windows\\Start Menu\\Programs", DiscoverySource::StartMenu},
      {"USERPROFILE", "Desktop", DiscoverySource::Desktop},
      {"PUBLIC", "Desktop", DiscoverySource::Desktop},
      {"LOCALAPPDATA", "Packages", DiscoverySource::AppsFolder},
      {"ProgramFiles", "WindowsApps", DiscoverySource::AppsFolder},
  };
  std::vector<FolderWatch> list;
  for (const Row& row : kRows) {
    if (auto value = env_text(row.variable)) list.push_back({Path(*value).fs() / Path(row.below).fs(), row.source});
  }
  return list;
}
#else
// The list is empty when no desktop folder is found, and then no folder thread is started.
std::vector<FolderWatch> folder_watch_list() {
  std::vector<FolderWatch> list;
  if (auto desktop = platform::desktop_folder()) list.push_back({*desktop, DiscoverySource::Desktop});
  return list;
}
#endif

// The lambdas only pass their arguments on to the platform layer, apart from the extra code sent
// by apps_folder and the fingerprint function given to custom_directories.
SourceWatcherBodies system_source_watcher_bodies() {
  SourceWatcherBodies bodies;
  bodies.folder_tree = [](platform::SourceKindSender send, fs::path folder, std::uint8_t kind,
                          platform::PlatformStopShare stop) {
    platform::watch_folder_tree(std::move(send), std::move(folder), kind, std::move(stop));
  };
  bodies.package_catalog = [](platform::SourceKindSender send, platform::PlatformStopShare stop) {
    platform::watch_package_catalog(std::move(send), std::move(stop));
  };
  bodies.apps_folder = [](platform::SourceKindSender send, platform::PlatformStopShare stop) {
#if !defined(_WIN32)
    // Settings panels are desktop entries in these same folders, so a change here is a Control
    // Panel change too; without the second code a new panel would wait for the periodic rescan.
    send = [inner = std::move(send)](std::uint8_t kind) {
      const bool sent = inner(kind);
      // The second send comes before the && test, so it is made even if the first failed. The
      // result is true only when both went through.
      if (kind == static_cast<std::uint8_t>(DiscoverySource::AppsFolder))
        return inner(static_cast<std::uint8_t>(DiscoverySource::ControlPanel)) && sent;
      return sent;
    };
#endif
    platform::watch_apps_folder(std::move(send), std::move(stop));
  };
  bodies.custom_directories = [](platform::SourceKindSender send, std::function<std::vector<fs::path>()> folders,
                                 platform::PlatformStopShare stop) {
    // The platform watcher receives the fingerprint as a function, wrapped here to return the
    // optional value its signature uses.
    platform::watch_custom_directories(
        std::move(send), std::move(folders),
        [](const std::vector<fs::path>& list) -> std::optional<std::uint64_t> { return fingerprint_path_list(list); },
        std::move(stop));
  };
  return bodies;
}

platform::SourceKindSender source_kind_sender(SourceChangeSender sender) {
  return [sender = std::move(sender)](std::uint8_t kind) {
    // A code above CustomDirectories is dropped but still answers true, because false would tell
    // the watcher that the receiver is gone.
    if (kind > static_cast<std::uint8_t>(DiscoverySource::CustomDirectories)) return true;
    return sender.send(static_cast<DiscoverySource>(kind));
  };
}

// An empty body function means that its watcher is not started, so a caller can run just some of
// them. The stop state is taken once and copied into every thread.
SourceChangeReceiver start_source_watchers(SharedCustomDirectories custom_directories,
                                           platform::PlatformThreads& threads, const SourceWatcherBodies& bodies,
                                           const std::vector<FolderWatch>& folders) {
  auto [sender, receiver] = make_channel<DiscoverySource>();
  const platform::PlatformStopShare stop = threads.stop_share();
  for (const FolderWatch& watch : folders) {
    if (!bodies.folder_tree) break;
    // The name is a label, not a key: two Desktop folders give two threads with the same name.
    const std::string name = watch.source == DiscoverySource::Desktop ? "watch-desktop" : "watch-folder";
    // Everything is captured by value, because the thread can outlive this loop, the bodies and
    // the folder list.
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
    // Runs on the watcher's thread and takes a fresh locked copy on each call, so replaced folders
    // are seen without a restart. The captured shared pointer keeps the list alive, and a null one
    // reads as no folders.
    auto read_folders = [custom_directories] {
      return custom_directories ? custom_directories->copy() : std::vector<fs::path>{};
    };
    threads.spawn("watch-custom", [body = bodies.custom_directories, send = source_kind_sender(sender),
                                   read_folders, stop] { body(send, read_folders, stop); });
  }
  sender.reset();  // a send fails only once the worker has let go of the receiver
  // A structured binding is not moved implicitly on return, so the move is written out.
  return std::move(receiver);
}

SourceChangeReceiver start_source_watchers(SharedCustomDirectories custom_directories,
                                           platform::PlatformThreads& threads) {
  return start_source_watchers(std::move(custom_directories), threads, system_source_watcher_bodies(),
                               folder_watch_list());
}

}  // namespace vemra::discovery
