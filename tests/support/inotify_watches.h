// Whether a watcher thread has its inotify watch in place, and has read what came: the kernel
// lists every watch of the process in /proc/self/fdinfo, so a test can wait for the watch
// instead of a while.
#pragma once

#if defined(__linux__)

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace vemra::test {

// The inotify descriptor of this process that watches the folder (by device and inode), or -1.
inline int inotify_watching(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return -1;
  // fdinfo shows the device in the kernel's own encoding.
  const unsigned long device = (static_cast<unsigned long>(major(st.st_dev)) << 20) | minor(st.st_dev);
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_error;
    if (std::filesystem::read_symlink(fd.path(), link_error) != "anon_inode:inotify" || link_error) continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    std::string line;
    while (std::getline(info, line)) {
      unsigned long inode = 0;
      unsigned long dev = 0;
      if (std::sscanf(line.c_str(), "inotify wd:%*x ino:%lx sdev:%lx", &inode, &dev) == 2 && inode == st.st_ino &&
          dev == device) {
        return std::stoi(fd.path().filename().string());
      }
    }
  }
  return -1;
}

inline bool inotify_watches(const std::filesystem::path& folder) { return inotify_watching(folder) >= 0; }

// Whether the watcher of the folder has read every event queued for it (the descriptor is the
// watcher thread's own; asking how much it holds takes nothing from it).
inline bool inotify_events_read(const std::filesystem::path& folder) {
  const int fd = inotify_watching(folder);
  int unread = 0;
  return fd >= 0 && ::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;
}

inline bool inotify_watches_all(std::initializer_list<std::filesystem::path> folders) {
  for (const auto& folder : folders)
    if (!inotify_watches(folder)) return false;
  return true;
}

}  // namespace vemra::test

#endif
