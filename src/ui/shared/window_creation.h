// Between the toolkit and the rest: the rendering back end by name, the application icon on
// every window, creating the launcher window with one fall back to "software", saving the
// launcher's size into the configuration, and the 120 ms foreground check timer.
//
// Use at start-up: `auto window = create_launcher_window(config.renderer);` (needs the
// QGuiApplication). When hiding for the settings window: save_window_size(*window).
#pragma once

#include <functional>
#include <utility>
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "ui/launcher/launcher_window.h"
#include "utils/result.h"

class QImage;
class QQuickWindow;

namespace vemra::ui {

inline constexpr int kForegroundCheckMs = 120;
inline constexpr std::uint32_t kMinSavedWindowHeight = 350;

// Selects the toolkit's back end for the name ("software", "qt-quick", "qt-quick-opengl",
// "skia", "skia-opengl"; "" is the toolkit's default) and starts drawing the window icon.
Status create_backend_for_renderer(std::string_view renderer);
// Puts the application icon on every window, now and to come (once; waits for the drawing).
void install_application_icon();
// The launcher window with the renderer; when that fails and it is not "software", one more
// try with "software" (said on the error stream).
Result<LauncherWindowHandle> create_launcher_window(
    std::string_view renderer,
    const std::function<Result<LauncherWindowHandle>()>& create = [] { return new_launcher_window(); });

// The 700 x 700 application icon; null when it cannot be made.
QImage application_icon_image();
void set_window_icon(QWindow& window);

// The logical size to save from a physical size and scale (height below 350: `expanded`).
std::pair<std::uint32_t, std::uint32_t> saved_window_size(double physical_width, double physical_height,
                                                          double scale, double expanded_height);
void save_window_size(LauncherWindow& window);

// On the event loop's thread arms a 120 ms timer running `check`; elsewhere drops it.
bool schedule_delayed_ui_task(std::function<void()> check);

}  // namespace vemra::ui
