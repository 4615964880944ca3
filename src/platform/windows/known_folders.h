// The per-user folders that Windows names as known folders.
#pragma once

#include <filesystem>
#include <optional>

namespace vemra::windows {

enum class KnownFolder { RoamingAppData, LocalAppData, Downloads };

// SHGetKnownFolderPath of FOLDERID_RoamingAppData, FOLDERID_LocalAppData or FOLDERID_Downloads;
// nothing when the lookup fails.
std::optional<std::filesystem::path> known_folder_path(KnownFolder folder);

// Points one known folder elsewhere while it lives, so tests keep their files private; an empty
// optional makes the lookup fail. Not for concurrent use with another override.
class ScopedKnownFolder {
 public:
  ScopedKnownFolder(KnownFolder folder, std::optional<std::filesystem::path> path);
  ~ScopedKnownFolder();
  ScopedKnownFolder(const ScopedKnownFolder&) = delete;
  ScopedKnownFolder& operator=(const ScopedKnownFolder&) = delete;

 private:
  KnownFolder folder_;
  bool had_old_ = false;
  std::optional<std::filesystem::path> old_;
};

}  // namespace vemra::windows
