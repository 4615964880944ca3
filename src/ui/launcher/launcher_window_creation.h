// Creating the launcher window with one fall back to "software", and saving its size into the
// configuration.
//
// Use at start-up: `auto window = create_launcher_window(config.renderer);` (needs the
// QGuiApplication). When hiding for the settings window: save_window_size(*window).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "ui/launcher/launcher_window.h"
#include "utils/result.h"

namespace vemra::ui {

inline constexpr std::uint32_t kMinSavedWindowHeight = 350;

// The launcher window with the renderer; when that fails and it is not "software", one more
// try with "software" (said on the error stream).
Result<LauncherWindowHandle> create_launcher_window(
    std::string_view renderer,
    const std::function<Result<LauncherWindowHandle>()>& create = [] { return new_launcher_window(); });

// The logical size to save from a physical size and scale (height below 350: `expanded`).
std::pair<std::uint32_t, std::uint32_t> saved_window_size(double physical_width, double physical_height,
                                                          double scale, double expanded_height);
void save_window_size(LauncherWindow& window);

}  // namespace vemra::ui
