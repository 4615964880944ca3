// The configuration-file watcher: one look at the file a second, a notice per change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace vemra::platform {

// What is compared between two looks. The modification time alone misses a second save
// within one time-stamp tick, and a replacing rename may keep size and time: so the file's
// identity and size count too.
struct FileStamp {
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  std::uint64_t size = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;
  bool operator==(const FileStamp&) const = default;
};

// None when the file cannot be read (missing, no access).
std::optional<FileStamp> read_file_stamp(const std::filesystem::path& path);

class ConfigFileWatch {
 public:
  explicit ConfigFileWatch(std::filesystem::path path) : path_(std::move(path)) {}
  // One look: true when the file changed since the last successful look. The first
  // successful look only records the stamp; a failed look keeps the old one.
  bool poll();

 private:
  std::filesystem::path path_;
  std::optional<FileStamp> last_;
};

// The thread body: polls every second and calls send_notice for each change; ends when a
// notice cannot be delivered (send_notice answers false).
void watch_config_file(const std::function<bool()>& send_notice, const std::filesystem::path& path);

}  // namespace vemra::platform
