// What the launcher asks of the operating system: its local data folder, reading its own file
// at offsets, writing and renaming the unpacked files, looking at a path without following
// links, and running the application to its end. POSIX calls on Linux, Win32 calls on Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "utils/result.h"

namespace vemra::launcher {

inline constexpr const char* kDamagedPayload = "the launcher's payload is damaged";

// "<prefix><the system's text> (os error N)".
Error system_error(const std::string& prefix, const std::error_code& code);
// The same for the calling thread's last system error.
Error last_system_error(const std::string& prefix);

// The user's folder for local data: %LOCALAPPDATA% on Windows; $XDG_DATA_HOME, else
// ~/.local/share on Linux. None when it is not given as an absolute path.
std::optional<std::filesystem::path> local_data_folder();

// The launcher's own file, read at offsets.
class CarrierFile {
 public:
  static Result<CarrierFile> open(const std::filesystem::path& path);
  CarrierFile(CarrierFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kClosed; }
  CarrierFile& operator=(CarrierFile&&) = delete;
  CarrierFile(const CarrierFile&) = delete;
  ~CarrierFile();

  Result<std::uint64_t> size() const;
  // Exactly `count` bytes at `offset`; a file that ends before is damaged.
  Result<std::string> read_at(std::uint64_t offset, std::uint64_t count) const;

 private:
  static constexpr std::intptr_t kClosed = -1;
  explicit CarrierFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// Creates or truncates `path` and writes `data`; the error is the system's.
Status write_whole_file(const std::filesystem::path& path, std::string_view data);

// An unpacked program or library made runnable (a mode on Linux; nothing on Windows).
void make_runnable(const std::filesystem::path& path);

// Renames `from` to `to`, replacing `to` in one step; the error is the system's.
Status rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

enum class PathKind { Missing, Link, Present };
// What `path` itself is, links not followed: missing (also when a folder on the way is), a
// symbolic link (on Windows a reparse point of a name-surrogate tag: links and junctions), or
// present. The error is the system's.
Result<PathKind> inspect_without_following(const std::filesystem::path& path);

// The variables the application gets from the launcher, added to the launcher's environment.
struct LaunchVariables {
  std::filesystem::path executable;                 // VEMRA_PORTABLE_EXECUTABLE
  std::filesystem::path plugins;                    // VEMRA_BUNDLED_PLUGIN_DIR
  std::optional<std::filesystem::path> portable;    // VEMRA_PORTABLE_DIR, removed when none
};

// Starts `program` with `args` (after argument 0) in `folder`, with the standard streams and the
// environment plus `variables`, and waits for it; its exit status as a signed 32-bit number.
// The errors are "Could not start Vemra: " and "Could not wait for Vemra: " with the system's.
Result<long long> run_application(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  const std::filesystem::path& folder, const LaunchVariables& variables);

}  // namespace vemra::launcher
