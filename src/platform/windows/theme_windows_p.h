// The system theme from the user's registry values, and the watcher of their changes.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vemra::platform::windows_desktop {

// AppsUseLightTheme under the Personalize key is 0.
bool registry_uses_dark_theme();
// AccentColorMenu (0xAABBGGRR) under the Accent key as 0xRRGGBB, else the default accent.
std::uint32_t registry_accent_color();

// The theme watcher's body: ThemeChanged for each change of a value under the Personalize key,
// until stopped or the receiver is gone. A missing key ends it at once.
void run_theme_watcher(PlatformEventSender events, PlatformStopShare stop);

}  // namespace vemra::platform::windows_desktop
