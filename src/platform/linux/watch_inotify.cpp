#include "platform/linux/watch_inotify.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "platform/desktop_entry.h"
#include "platform/known_folders.h"
#include "platform/watch_debounce.h"

namespace vemra::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kTreeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                    IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Waits for the inotify descriptor (when there is one) or the stop event; true when inotify
// has something to read.
bool wait_for_changes(int inotify_fd, const PlatformStop& stop, int timeout_ms) {
  pollfd fds[2] = {{stop.stop_event.native_handle(), POLLIN, 0}, {inotify_fd, POLLIN, 0}};
  const int n = inotify_fd >= 0 ? 2 : 1;
  const int r = ::poll(fds, n, timeout_ms);
  return r > 0 && n == 2 && (fds[1].revents & POLLIN);
}

int millis(WatchClock::duration d) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

linux_desktop::InotifyTree::InotifyTree() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

linux_desktop::InotifyTree::~InotifyTree() { close_fd(); }

linux_desktop::InotifyTree::InotifyTree(InotifyTree&& other) noexcept
    : fd_(other.fd_), watches_(std::move(other.watches_)), roots_(std::move(other.roots_)) {
  other.fd_ = -1;
}

linux_desktop::InotifyTree& linux_desktop::InotifyTree::operator=(InotifyTree&& other) noexcept {
  if (this != &other) {
    close_fd();
    fd_ = other.fd_;
    watches_ = std::move(other.watches_);
    roots_ = std::move(other.roots_);
    other.fd_ = -1;
  }
  return *this;
}

void linux_desktop::InotifyTree::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  watches_.clear();
}

void linux_desktop::InotifyTree::keep(int wd, const fs::path& folder, const std::optional<std::string>& only_name) {
  // The kernel keeps one watch per folder, whoever asked for it: what counts is merged too.
  auto [it, fresh] = watches_.try_emplace(wd, Watch{folder, std::nullopt});
  if (fresh && only_name) {
    it->second.only_names.emplace({*only_name});
  } else if (!only_name) {
    it->second.only_names.reset();
  } else if (it->second.only_names) {
    it->second.only_names->insert(*only_name);
  }
}

bool linux_desktop::InotifyTree::add_one(const fs::path& folder, std::optional<std::string> only_name, bool recursive) {
  if (fd_ < 0) return false;
  const std::uint32_t mask =
      only_name ? (IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_MODIFY | IN_DELETE | IN_ONLYDIR)
                : kTreeMask;
  const int wd = ::inotify_add_watch(fd_, folder.c_str(), mask | IN_MASK_ADD);
  if (wd < 0) return false;
  keep(wd, folder, only_name);
  if (recursive) {
    std::error_code ec;
    // Folders that were made before their parent's watch existed are found here.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      if (it->is_directory(type_ec) && !it->is_symlink(type_ec)) {
        const int sub = ::inotify_add_watch(fd_, it->path().c_str(), kTreeMask | IN_MASK_ADD);
        if (sub >= 0) keep(sub, it->path(), std::nullopt);
      }
    }
  }
  return true;
}

bool linux_desktop::InotifyTree::add_tree(const fs::path& folder) {
  roots_.emplace_back(folder, std::nullopt);
  return add_one(folder, std::nullopt, true);
}

bool linux_desktop::InotifyTree::add_entry(const fs::path& folder, std::string name) {
  roots_.emplace_back(folder, name);
  return add_one(folder, std::move(name), false);
}

bool linux_desktop::InotifyTree::read_changes() {
  if (fd_ < 0) return false;
  bool changed = false;
  bool overflow = false;
  alignas(inotify_event) char buf[16384];
  while (true) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;  // EAGAIN: drained
    for (ssize_t off = 0; off < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
      off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      if (ev->mask & IN_Q_OVERFLOW) {
        overflow = true;
        continue;
      }
      const auto it = watches_.find(ev->wd);
      if (ev->mask & IN_IGNORED) {
        if (it != watches_.end()) {
          // The folder is gone: whoever waited for a name in it has to look again.
          if (it->second.only_names) changed = true;
          watches_.erase(it);
        }
        continue;
      }
      if (it == watches_.end()) continue;
      const std::string name = ev->len ? std::string(ev->name) : std::string();
      if (it->second.only_names) {
        if (it->second.only_names->count(name)) changed = true;
        continue;
      }
      changed = true;
      if ((ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO)) && !name.empty()) {
        add_one(it->second.folder / name, std::nullopt, true);
      }
    }
  }
  if (overflow) {
    // Events were lost, and with them maybe new folders: start the watches afresh.
    rewatch();
    return true;
  }
  return changed;
}

void linux_desktop::InotifyTree::clear() {
  for (const auto& [wd, watch] : watches_) ::inotify_rm_watch(fd_, wd);
  watches_.clear();
  roots_.clear();
}

void linux_desktop::InotifyTree::rewatch() {
  for (const auto& [wd, watch] : watches_) ::inotify_rm_watch(fd_, wd);
  watches_.clear();
  for (const auto& [folder, name] : roots_) add_one(folder, name, !name.has_value());
}

void watch_folder_tree(SourceKindSender send, fs::path folder, std::uint8_t kind, PlatformStopShare stop) {
  linux_desktop::InotifyTree tree;
  if (!tree.valid() || !tree.add_tree(folder)) return;
  while (!stop->stopped()) {
    const bool readable = wait_for_changes(tree.fd(), *stop, -1);
    if (stop->stopped()) break;
    if (readable && tree.read_changes() && !send(kind)) break;
  }
}

namespace {

// Where a folder is watched from: itself when it exists, else its nearest existing parent
// (empty when there is none), with its identity, so that a folder removed and made again
// between two looks still counts as changed.
struct WatchAnchor {
  fs::path folder;
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const WatchAnchor&) const = default;
};

std::vector<WatchAnchor> watch_anchors(const std::vector<fs::path>& folders) {
  std::vector<WatchAnchor> anchors;
  for (const fs::path& folder : folders) {
    WatchAnchor anchor;
    anchor.folder = folder;
    struct stat st {};
    while (!anchor.folder.empty() && !(::stat(anchor.folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
      anchor.folder = anchor.folder.has_relative_path() ? anchor.folder.parent_path() : fs::path();
    }
    if (!anchor.folder.empty()) {
      anchor.device = st.st_dev;
      anchor.inode = st.st_ino;
    }
    anchors.push_back(std::move(anchor));
  }
  return anchors;
}

}  // namespace

void linux_desktop::watch_apps_folder(SourceKindSender send, std::vector<fs::path> folders, PlatformStopShare stop) {
  InotifyTree tree;
  if (!tree.valid()) {
    std::cerr << "[provider] application folder watch skipped: inotify unavailable" << std::endl;
    return;
  }
  // A fresh account often has no ~/.local/share/applications until the first program installs
  // an entry: a missing folder is watched through its nearest parent for the next name down.
  std::vector<WatchAnchor> anchors;
  auto open_watches = [&] {
    do {
      anchors = watch_anchors(folders);
      tree.clear();
      for (std::size_t i = 0; i < folders.size(); ++i) {
        const fs::path& anchor = anchors[i].folder;
        if (anchor == folders[i]) {
          tree.add_tree(folders[i]);  // a folder that cannot be watched is skipped
        } else if (!anchor.empty()) {
          tree.add_entry(anchor, folders[i].lexically_relative(anchor).begin()->string());
        }
      }
    } while (watch_anchors(folders) != anchors);  // something came or went while the watches were set up
  };
  open_watches();
  while (!stop->stopped()) {
    const bool readable = wait_for_changes(tree.fd(), *stop, -1);
    if (stop->stopped()) break;
    if (!readable || !tree.read_changes()) continue;
    // The new watches are in place before the report, so the rescan misses nothing after it.
    if (watch_anchors(folders) != anchors) open_watches();
    send(kWatchAppsFolder);  // a gone worker is noticed at shutdown
  }
}

linux_desktop::PackageCatalogPaths linux_desktop::PackageCatalogPaths::system() {
  PackageCatalogPaths paths;
  if (auto user_data = local_app_data_dir()) paths.flatpak_exports.push_back(*user_data / "flatpak/exports/share/applications");
  paths.flatpak_exports.push_back("/var/lib/flatpak/exports/share/applications");
  return paths;
}

void linux_desktop::watch_package_catalog(SourceKindSender send, PackageCatalogPaths paths, PlatformStopShare stop) {
  InotifyTree tree;
  if (!tree.valid()) {
    std::cerr << "[provider] package database watch skipped: inotify unavailable" << std::endl;
    return;
  }
  // dpkg replaces its status file by renaming a new one over it: watch the folder for the name.
  tree.add_entry(paths.dpkg_status.parent_path(), paths.dpkg_status.filename().string());
  for (const fs::path& folder : paths.flatpak_exports) tree.add_tree(folder);
  // Neither dpkg nor flatpak here: there is nothing to watch, and nothing to report.
  if (!tree.watching_any()) return;
  QuietPeriodDebounce burst;
  while (!stop->stopped()) {
    const bool readable = wait_for_changes(tree.fd(), *stop, millis(burst.wait_timeout(WatchClock::now())));
    if (stop->stopped()) break;
    if (readable && tree.read_changes()) burst.notice(WatchClock::now());
    if (burst.take_due(WatchClock::now()) && !stop->stopped()) send(kWatchAppsFolder);
  }
}

void watch_custom_directories(SourceKindSender send, FolderListReader folders, FolderFingerprint fingerprint,
                              PlatformStopShare stop) {
  using std::chrono::seconds;
  std::optional<std::vector<fs::path>> watched;
  linux_desktop::InotifyTree tree;
  std::optional<std::uint64_t> last_fingerprint;
  WatchClock::time_point fingerprint_time = WatchClock::now();
  BurstDebounce burst;
  auto open_watches = [&](const std::vector<fs::path>& list) {
    tree = linux_desktop::InotifyTree();
    for (const fs::path& folder : list) tree.add_tree(folder);  // folders that fail are skipped
  };
  while (!stop->stopped()) {
    std::vector<fs::path> list = normalized_folder_list(folders ? folders() : std::vector<fs::path>{});
    if (!watched || *watched != list) {
      open_watches(list);
      watched = list;
      last_fingerprint = fingerprint ? fingerprint(list) : std::nullopt;
      fingerprint_time = WatchClock::now();
      burst.clear();
    }
    if (fingerprint && WatchClock::now() - fingerprint_time >= seconds(600)) {
      const auto now_fingerprint = fingerprint(list);
      if (last_fingerprint && now_fingerprint != last_fingerprint) {
        if (!send(kWatchCustomDirectories)) return;
        open_watches(list);
      }
      last_fingerprint = now_fingerprint;
      fingerprint_time = WatchClock::now();
    }
    const bool readable = wait_for_changes(tree.watching_any() ? tree.fd() : -1, *stop, millis(burst.wait_timeout()));
    if (stop->stopped()) break;
    if (readable && tree.read_changes()) burst.note_change(WatchClock::now());
    if (burst.take_due(WatchClock::now()) && !send(kWatchCustomDirectories)) return;
  }
}

void watch_apps_folder(SourceKindSender send, PlatformStopShare stop) {
  linux_desktop::watch_apps_folder(std::move(send), application_dirs(), std::move(stop));
}

void watch_package_catalog(SourceKindSender send, PlatformStopShare stop) {
  linux_desktop::watch_package_catalog(std::move(send), linux_desktop::PackageCatalogPaths::system(), std::move(stop));
}

}  // namespace vemra::platform
