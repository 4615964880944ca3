// The update-apply mode, shared by the application and the single-file launcher: wait for the
// program being updated to end, put the verified package in its place, start it again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "utils/result.h"

namespace vemra::updates {

inline constexpr const char* kApplyUpdateArg = "--apply-update";
// The most bytes an update package may have: the download stops past it, and the helper refuses
// a staged file larger than it.
inline constexpr std::uint64_t kMaxPackageBytes = 268435456;  // 256 MiB

// The single-file launcher's file as its messages name it.
#if defined(_WIN32)
inline constexpr const char* kLauncherFileName = "Vemra.exe";
#else
inline constexpr const char* kLauncherFileName = "vemra";
#endif

// The failure texts of the two programs, which word them differently.
struct ApplyUpdateTexts {
  std::string missing_process_id;
  std::string missing_staged_file;
  std::string missing_target;
  std::string staged_file_missing;
  std::string replace_failed;
  bool replace_failed_with_system_error = false;  // "<text><system error>" instead of the text alone
  std::string restart_failed;
  bool restart_failed_as_context = true;  // the text around the system error, else "<text><error>"
  std::string missing_digest;
  std::string staged_file_changed;
  std::string staged_file_too_large;  // larger than kMaxPackageBytes, when opened or while copied
  bool operator==(const ApplyUpdateTexts&) const = default;
};

const ApplyUpdateTexts& application_apply_texts();
const ApplyUpdateTexts& launcher_apply_texts();

// `args` are the arguments after "--apply-update": process id, staged file, target, and the
// SHA-256 the download verified (hexadecimal); more are ignored. The helper installs only bytes
// it wrote itself: it copies the staged package into a new file of its own, in a private folder
// beside the target, hashing the bytes as it writes them, and refuses the package unless that
// digest matches; whatever happens to the staging path after it was opened cannot change what
// is installed. The target is replaced by one rename, so an interruption leaves the old program
// or the new one whole; every failure before the rename leaves the target untouched.
Status apply_update(const std::vector<std::string>& args, const ApplyUpdateTexts& texts);

// Windows cannot replace the file of a program that still runs, so an update moves such a file
// aside in its folder; the next start removes what is left there. Files still in use stay for a
// later start; nothing is reported.
void remove_replaced_programs(const std::filesystem::path& folder);

}  // namespace vemra::updates
