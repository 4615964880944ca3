// The source watchers on Win32 change notifications.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <vector>

#include "platform/platform_threads.h"
#include "platform/watch_sources.h"

namespace vemra::platform::windows_desktop {

// A change of a name, a folder name or a write time anywhere below `folder` sends `kind`, one
// code per notification; a folder that cannot be watched ends the watcher silently, as does a
// failed send.
void watch_folder_tree(SourceKindSender send, std::filesystem::path folder, std::uint8_t kind, PlatformStopShare stop);

// Installed applications come and go in the shell's AppsFolder: every shell notification about it
// sends AppsFolder. Set-up failures write their "[provider]" message to `err` and end the watcher.
void watch_apps_folder(SourceKindSender send, PlatformStopShare stop, std::ostream& err);

// Reads the current list of custom index folders (it may change at any time).
using FolderListReader = std::function<std::vector<std::filesystem::path>()>;
// Fingerprint of a list of folders that changes when anything below them changes.
using FolderFingerprint = std::function<std::optional<std::uint64_t>(const std::vector<std::filesystem::path>&)>;

// Custom folders: CustomDirectories 250 ms after the last change, at most 2 s after the first;
// every 600 s a fingerprint check catches what the watches missed. A new list re-opens the
// watches without a report; more than 64 folders are waited on in groups of 64.
void watch_custom_directories(SourceKindSender send, FolderListReader folders, FolderFingerprint fingerprint,
                              PlatformStopShare stop);

}  // namespace vemra::platform::windows_desktop
