// The system theme from the desktop portal's appearance settings over the session bus
// (org.freedesktop.appearance: color-scheme, accent-color) and the watcher of their changes.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace vemra::platform::linux_desktop {

// color-scheme as the portal reports it; none without a portal or session bus.
std::optional<std::uint32_t> read_portal_color_scheme();

// Dark only when the portal says so (no portal: light).
bool portal_uses_dark_theme();

// The portal's accent colour as 0xRRGGBB, or the default accent.
std::uint32_t portal_accent_color();

// The theme watcher's body: sends ThemeChanged for every change of the appearance settings,
// until `stop` is signalled or the receiver is gone. Without a session bus it ends at once.
void run_theme_watcher(PlatformEventSender events, PlatformStopShare stop);

}  // namespace vemra::platform::linux_desktop
