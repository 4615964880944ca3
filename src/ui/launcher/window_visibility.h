// Showing and hiding the launcher, the foreground watch of a show, and the platform's events
// (Toggle, OpenSettings, ThemeChanged, Exit). Event loop only.
#pragma once

#include "core/config/config.h"
#include "platform/platform_events.h"
#include "ui/launcher/window_state.h"
#include "utils/result.h"

namespace vemra::ui {

inline constexpr int kShowPositionDelayMs = 10;
inline constexpr int kRefocusDelayMs = 60;

// A window whose logical height differs from what its content needs is resized first, then
// centred again.
void sync_height_and_center(WindowState& s, LauncherWindow& window);
// Theme colours and the dark flag on both windows.
void theme_both_windows(const WindowState& state, const Config& config, bool dark);

// One platform event (Toggle, OpenSettings, ThemeChanged, Exit) on the event loop.
void handle_platform_event(const SharedWindowState& state, platform::PlatformEvent event);
void hide_requested_handler(const SharedWindowState& state);
void open_settings_handler(const SharedWindowState& state);
void compact_expand_requested_handler(const SharedWindowState& state);
// The start-up show (with `show_on_startup`): shows, marks shown and arms the foreground watch.
Status show_launcher_at_start(const SharedWindowState& state);

}  // namespace vemra::ui
