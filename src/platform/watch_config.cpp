#include "platform/watch_config.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <thread>

namespace vemra::platform {

std::optional<FileStamp> read_file_stamp(const std::filesystem::path& path) {
  FileStamp stamp;
#ifndef _WIN32
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  auto to_ns = [](const struct timespec& ts) {
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  };
  stamp.mtime_ns = to_ns(st.st_mtim);
  stamp.ctime_ns = to_ns(st.st_ctim);
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
#else
  std::error_code ec;
  const auto mtime = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  stamp.mtime_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(mtime.time_since_epoch()).count();
  stamp.size = size;
#endif
  return stamp;
}

bool ConfigFileWatch::poll() {
  const std::optional<FileStamp> now = read_file_stamp(path_);
  if (!now) return false;
  const bool changed = last_.has_value() && *last_ != *now;
  last_ = now;
  return changed;
}

void watch_config_file(const std::function<bool()>& send_notice, const std::filesystem::path& path) {
  ConfigFileWatch watch(path);
  while (true) {
    if (watch.poll() && !send_notice()) return;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

}  // namespace vemra::platform
