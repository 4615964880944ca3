// The source watchers on inotify: whole folder trees (new subfolders are watched as they
// appear; a queue overflow counts as a change), the application folders, the package
// catalogue and the custom index folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform_threads.h"
#include "platform/watch_sources.h"

namespace vemra::platform::linux_desktop {

class InotifyTree {
 public:
  InotifyTree();  // check valid(): inotify can run out of instances
  ~InotifyTree();
  InotifyTree(InotifyTree&& other) noexcept;
  InotifyTree& operator=(InotifyTree&& other) noexcept;
  InotifyTree(const InotifyTree&) = delete;
  InotifyTree& operator=(const InotifyTree&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Watches the folder and every folder below it; false when the folder itself cannot be
  // watched (missing, no access).
  bool add_tree(const std::filesystem::path& folder);
  // Watches one folder, counting only events about the entry `name` in it.
  bool add_entry(const std::filesystem::path& folder, std::string name);
  bool watching_any() const { return !watches_.empty(); }

  // Takes every queued event without blocking; true when any of them is a change.
  bool read_changes();
  // Drops every watch and adds the roots again.
  void rewatch();

 private:
  struct Watch {
    std::filesystem::path folder;
    std::optional<std::string> only_name;
  };
  bool add_one(const std::filesystem::path& folder, std::optional<std::string> only_name, bool recursive);
  void close_fd();

  int fd_ = -1;
  std::map<int, Watch> watches_;
  std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> roots_;
};

// A change below `folder` sends `kind`, one code per wake-up; a folder that cannot be
// watched ends the watcher silently, as does a failed send.
void watch_folder_tree(SourceKindSender send, std::filesystem::path folder, std::uint8_t kind,
                       PlatformStopShare stop);

// The desktop-entry folders: $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS entry's.
std::vector<std::filesystem::path> application_folders();

// Installed applications come and go as desktop entries: any change in those folders sends
// AppsFolder, without debouncing.
void watch_apps_folder(SourceKindSender send, std::vector<std::filesystem::path> folders, PlatformStopShare stop);

struct PackageCatalogPaths {
  std::filesystem::path dpkg_status = "/var/lib/dpkg/status";
  std::vector<std::filesystem::path> flatpak_exports;  // their share/applications folders

  // The system's: dpkg, the user's and the system flatpak installation.
  static PackageCatalogPaths system();
};

// Package installs, removals and updates: one AppsFolder 2 s after the last event of a burst.
void watch_package_catalog(SourceKindSender send, PackageCatalogPaths paths, PlatformStopShare stop);

// Reads the current list of custom index folders (it may change at any time).
using FolderListReader = std::function<std::vector<std::filesystem::path>()>;
// Fingerprint of a list of folders that changes when anything below them changes.
using FolderFingerprint = std::function<std::optional<std::uint64_t>(const std::vector<std::filesystem::path>&)>;

// Custom folders: CustomDirectories 250 ms after the last change, at most 2 s after the first;
// every 600 s a fingerprint check catches what the watches missed. A new list re-opens the
// watches without a report.
void watch_custom_directories(SourceKindSender send, FolderListReader folders, FolderFingerprint fingerprint,
                              PlatformStopShare stop);

}  // namespace vemra::platform::linux_desktop
