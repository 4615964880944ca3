// The source watchers on Win32 change notifications.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/platform_threads.h"
#include "platform/watch_sources.h"

namespace vemra::platform::windows_desktop {

// A change of a name, a folder name or a write time anywhere below `folder` sends `kind`, one
// code per notification; a folder that cannot be watched ends the watcher silently, as does a
// failed send.
void watch_folder_tree(SourceKindSender send, std::filesystem::path folder, std::uint8_t kind, PlatformStopShare stop);

}  // namespace vemra::platform::windows_desktop
