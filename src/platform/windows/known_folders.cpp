#include "platform/windows/known_folders.h"

#include <mutex>

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace vemra::windows {
namespace {

struct Override {
  bool set = false;
  std::optional<std::filesystem::path> path;
};

std::mutex g_mutex;
Override g_overrides[3];

Override& override_of(KnownFolder folder) { return g_overrides[static_cast<int>(folder)]; }

}  // namespace

std::optional<std::filesystem::path> known_folder_path(KnownFolder folder) {
  {
    std::lock_guard lock(g_mutex);
    const Override& o = override_of(folder);
    if (o.set) return o.path;
  }
  const KNOWNFOLDERID& id = folder == KnownFolder::RoamingAppData ? FOLDERID_RoamingAppData
                            : folder == KnownFolder::LocalAppData  ? FOLDERID_LocalAppData
                                                                   : FOLDERID_Downloads;
  PWSTR text = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &text);
  std::optional<std::filesystem::path> path;
  if (SUCCEEDED(hr) && text != nullptr) path = std::filesystem::path(text);
  CoTaskMemFree(text);  // owed even when the call failed
  return path;
}

ScopedKnownFolder::ScopedKnownFolder(KnownFolder folder, std::optional<std::filesystem::path> path)
    : folder_(folder) {
  std::lock_guard lock(g_mutex);
  Override& o = override_of(folder);
  had_old_ = o.set;
  old_ = o.path;
  o.set = true;
  o.path = std::move(path);
}

ScopedKnownFolder::~ScopedKnownFolder() {
  std::lock_guard lock(g_mutex);
  Override& o = override_of(folder_);
  o.set = had_old_;
  o.path = old_;
}

}  // namespace vemra::windows
