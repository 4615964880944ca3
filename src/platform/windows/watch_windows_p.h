// The source watchers on Win32 change notifications: the Windows definitions of the watchers of
// platform/source_watchers.h, and the AppsFolder watcher with the stream its messages go to.
#pragma once

#include <iosfwd>

#include "platform/source_watchers.h"

namespace vemra::platform::windows_desktop {

// Installed applications come and go in the shell's AppsFolder: every shell notification about it
// sends AppsFolder. Set-up failures write their "[provider]" message to `err` and end the watcher.
void watch_apps_folder(SourceKindSender send, PlatformStopShare stop, std::ostream& err);

}  // namespace vemra::platform::windows_desktop
