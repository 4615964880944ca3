// The source watchers on inotify: whole folder trees (new subfolders are watched as they
// appear; a queue overflow counts as a change), the application folders (a missing one through
// its nearest existing parent, until it is made), the package catalogue and the custom index
// folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform_threads.h"
#include "platform/source_watchers.h"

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
  // Watches one folder, counting only events about the entry `name` in it (and the folder's own
  // end). Several names may be watched in one folder, and a folder of a tree stays whole.
  bool add_entry(const std::filesystem::path& folder, std::string name);
  bool watching_any() const { return !watches_.empty(); }
  // Drops every watch and root; the descriptor stays.
  void clear();

  // Takes every queued event without blocking; true when any of them is a change.
  bool read_changes();
  // Drops every watch and adds the roots again.
  void rewatch();

 private:
  struct Watch {
    std::filesystem::path folder;
    std::optional<std::set<std::string>> only_names;  // none: every event counts
  };
  bool add_one(const std::filesystem::path& folder, std::optional<std::string> only_name, bool recursive);
  void keep(int wd, const std::filesystem::path& folder, const std::optional<std::string>& only_name);
  void close_fd();

  int fd_ = -1;
  std::map<int, Watch> watches_;
  std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> roots_;
};

// watch_apps_folder and watch_package_catalog of the platform layer on the given folders and files.
// A folder made or removed after the start is reported once its watch is in place, so the rescan
// finds (or forgets) what it holds.
void watch_apps_folder(SourceKindSender send, std::vector<std::filesystem::path> folders, PlatformStopShare stop);

struct PackageCatalogPaths {
  std::filesystem::path dpkg_status = "/var/lib/dpkg/status";
  std::vector<std::filesystem::path> flatpak_exports;  // their share/applications folders

  // The system's: dpkg, the user's and the system flatpak installation.
  static PackageCatalogPaths system();
};

void watch_package_catalog(SourceKindSender send, PackageCatalogPaths paths, PlatformStopShare stop);

}  // namespace vemra::platform::linux_desktop
