// The source watchers of this system, as the discovery starts them: inotify on Linux (in
// vemra_platform_linux).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/platform_threads.h"
#include "platform/watch_sources.h"

namespace vemra::platform {

// ---- platform layer -------------------------------------------------------------------------
// Each watcher is the body of one platform thread: it returns once `stop` says stop, when it
// cannot watch, or when a send fails.

// A change below `folder` sends `kind`, one code per wake-up.
void watch_folder_tree(SourceKindSender send, std::filesystem::path folder, std::uint8_t kind,
                       PlatformStopShare stop);

// Installed applications come and go as entries of the application folders: any change sends
// kWatchAppsFolder, without debouncing.
void watch_apps_folder(SourceKindSender send, PlatformStopShare stop);

// Package installs, removals and updates: one kWatchAppsFolder 2 s after the last event of a burst.
void watch_package_catalog(SourceKindSender send, PlatformStopShare stop);

// Reads the current list of custom index folders (it may change at any time).
using FolderListReader = std::function<std::vector<std::filesystem::path>()>;
// Fingerprint of a list of folders that changes when anything below them changes.
using FolderFingerprint = std::function<std::optional<std::uint64_t>(const std::vector<std::filesystem::path>&)>;

// Custom folders: kWatchCustomDirectories 250 ms after the last change, at most 2 s after the
// first; every 600 s a fingerprint check catches what the watches missed. A new list re-opens
// the watches without a report.
void watch_custom_directories(SourceKindSender send, FolderListReader folders, FolderFingerprint fingerprint,
                              PlatformStopShare stop);

}  // namespace vemra::platform
