// What the update helper asks of the operating system: the staged package opened once and read
// from that open file, and the helper's own copy, made in a private folder beside the target and
// renamed over it. Win32 calls on Windows (update_apply_windows.cpp), POSIX calls elsewhere
// (update_apply_posix.cpp); update_apply.cpp copies and verifies between the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace vemra::updates {

inline constexpr const char* kPrivateFolderPrefix = ".vemra-apply-";
inline constexpr const char* kReplacedPrefix = ".vemra-replaced-";

// "<prefix><pid>-<32 random hexadecimal digits>": a name no one guesses ahead of time.
std::string unique_name(const char* prefix);

// Why the package was not installed; the texts differ per case.
enum class Refusal { Missing, Changed, TooLarge, Failed };
struct InstallFailure {
  Refusal why;
  Error error;
};
inline InstallFailure missing() { return {Refusal::Missing, Error("missing")}; }
inline InstallFailure changed() { return {Refusal::Changed, Error("changed")}; }
inline InstallFailure too_large() { return {Refusal::TooLarge, Error("too large")}; }
inline InstallFailure failed(Error error) { return {Refusal::Failed, std::move(error)}; }

// A HANDLE on Windows, a file descriptor elsewhere; -1 is none on both.
inline constexpr std::intptr_t kNoHandle = -1;

// The staged package, opened once: every byte read later comes from the file the path named
// then, whatever the path names afterwards.
class StagedPackage {
 public:
  StagedPackage() = default;
  StagedPackage(const StagedPackage&) = delete;
  StagedPackage& operator=(const StagedPackage&) = delete;
  ~StagedPackage();

  // Refuses a link (it is not the file the download verified) and anything but a plain file.
  std::optional<InstallFailure> open_at(const std::filesystem::path& path);
  // The size when it was opened.
  std::uint64_t size() const { return size_; }
  Result<std::size_t> read_some(char* buffer, std::size_t size);
  // The package is spent once installed; only the file that was opened is removed.
  void remove_if_unchanged(const std::filesystem::path& path) const;

 private:
  std::intptr_t file_ = kNoHandle;
  std::uint64_t size_ = 0;
};

// The helper's own copy: a file it creates exclusively in a folder it creates beside the target,
// for the current user alone. The folders are held open so that renaming them on the way cannot
// redirect the copy or the final rename. Whatever is left on failure is removed.
class OwnCopy {
 public:
  OwnCopy() = default;
  OwnCopy(const OwnCopy&) = delete;
  OwnCopy& operator=(const OwnCopy&) = delete;
  ~OwnCopy();

  Status create_beside(const std::filesystem::path& target);
  Status write_all(std::string_view bytes);
  // Flushes the copy and renames it over the target in one step, so an interruption leaves the
  // old program or the new one whole.
  Status install_over(const std::filesystem::path& target);

 private:
  std::intptr_t target_folder_ = kNoHandle;  // POSIX only: the names below are relative to it
  std::intptr_t private_folder_ = kNoHandle;
  std::string private_name_;                 // POSIX only: the private folder's name in the target's
  std::intptr_t file_ = kNoHandle;
  bool installed_ = false;
};

}  // namespace vemra::updates
