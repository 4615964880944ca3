#include "ui/launcher/window_visibility.h"

#include <QCoreApplication>
#include <QQuickWindow>

#include <cmath>
#include <utility>

#include "core/config/config_file.h"
#include "ui/launcher/result_view.h"
#include "ui/shared/window_appearance.h"
#include "ui/launcher/launcher_window_creation.h"
#include "ui/shared/window_creation.h"

namespace vemra::ui {
namespace {

platform::UiWindow ui_window(LauncherWindow& window) { return platform::UiWindow{window.window()}; }

struct ForegroundWatch {
  SharedWindowState state;
  std::uint64_t armed_generation = 0;
  std::shared_ptr<bool> was_foreground = std::make_shared<bool>(false);
};

void foreground_check_task(ForegroundWatch watch);

void arm_foreground_check(ForegroundWatch watch) {
  schedule_delayed_ui_task([watch = std::move(watch)] { foreground_check_task(watch); });
}

void foreground_check_task(ForegroundWatch watch) {
  WindowState& s = *watch.state;
  LauncherState& l = *s.launcher;
  auto window = l.window.lock();
  if (!s.launcher_show.is_current(watch.armed_generation) || !l.launcher_visible || !l.hide_on_focus_loss.load() || !window) {
    return;
  }
  QQuickWindow* native = window->window();
  if (native != nullptr && native->isActive()) {
    *watch.was_foreground = true;
    arm_foreground_check(std::move(watch));
    return;
  }
  // Not yet seen in front during this show: the window manager may still be raising it.
  if (!*watch.was_foreground) {
    arm_foreground_check(std::move(watch));
    return;
  }
  if (std::exchange(l.launcher_visible, false)) {
    start_single_shot(0, [weak = l.window] {
      if (auto w = weak.lock()) (void)hide_launcher_window(w);
    });
  }
}

// The positioning step of a show: centred at its height and brought to the front, unless the
// window was hidden (or shown again by a later Toggle) since; raising it then would undo the hide.
LauncherWindowHandle position_shown_window(const ForegroundWatch& watch) {
  WindowState& s = *watch.state;
  if (!s.launcher_show.is_current(watch.armed_generation) || !s.launcher->launcher_visible) return nullptr;
  auto window = s.launcher->window.lock();
  if (!window) return nullptr;
  s.platform->center_window_on_monitor(ui_window(*window), window->get_window_height());
  s.platform->bring_window_to_front(ui_window(*window));
  return window;
}

void show_and_watch_task(ForegroundWatch watch) {
  if (!position_shown_window(watch)) return;
  arm_foreground_check(std::move(watch));
}

void show_from_platform_task(ForegroundWatch watch) {
  WindowState& s = *watch.state;
  auto window = position_shown_window(watch);
  if (!window) return;
  focus_search_input(window);
  window->window()->requestUpdate();
  start_single_shot(kRefocusDelayMs, [weak = s.launcher->window] {
    if (auto w = weak.lock()) focus_search_input(w);
  });
  arm_foreground_check(std::move(watch));
}

// The window's own colour already fills it before the first frame; only the show animation
// of the window manager is switched off where the desktop allows it.
void apply_frame(WindowState& s, const LauncherWindowHandle& window) {
  s.platform->disable_window_transitions(ui_window(*window));
}

void toggle_launcher(const SharedWindowState& state) {
  LauncherState& l = *state->launcher;
  close_context_menu(l.window, l);
  auto window = l.window.lock();
  if (!window) return;
  const StalenessTicket::Token generation = state->launcher_show.issue();
  const bool was_visible = std::exchange(l.launcher_visible, !l.launcher_visible);
  if (was_visible) {
    (void)hide_launcher_window(window);
    return;
  }
  apply_frame(*state, window);
  if (window->get_compact_search() && window->get_query_empty() && !window->get_session_active()) {
    window->set_compact_expanded(false);
  }
  if (QQuickWindow* native = window->window()) {
    const double scale = native->devicePixelRatio();
    const double physical_height = native->height() * scale;
    if (std::abs(physical_height / scale - window->get_content_height()) > 0.5) {
      native->resize(native->width(), static_cast<int>(std::lround(window->get_content_height())));
    }
  }
  (void)show_launcher_window(window);
  window->window()->requestUpdate();
  state->platform->bring_window_to_front(ui_window(*window));
  focus_search_input(window);
  ForegroundWatch watch{state, generation};
  start_single_shot(kShowPositionDelayMs, [watch] { show_from_platform_task(watch); });
}

void theme_changed(const SharedWindowState& state) {
  if (!state->follow_system_theme->load()) return;
  const bool dark = state->platform->system_uses_dark_theme();
  LoadedConfig loaded = load_config_or_default();
  if (!loaded.loaded) return;
  theme_both_windows(*state, loaded.config, dark);
}

void exit_application(const SharedWindowState& state) {
  if (auto window = state->launcher->window.lock()) {
    save_window_size(*window);
    (void)hide_launcher_window(window);
  }
  if (QCoreApplication::instance() != nullptr) QCoreApplication::quit();
}

}  // namespace

void sync_height_and_center(WindowState& s, LauncherWindow& window) {
  if (sync_window_height(window) && s.platform) {
    s.platform->center_window_on_monitor(ui_window(window), window.get_window_height());
  }
}

void theme_both_windows(const WindowState& state, const Config& config, bool dark) {
  auto launcher = state.launcher->window.lock();
  auto settings = state.settings.lock();
  apply_theme_to_windows(dark, config, *state.platform, launcher.get(), settings.get());
}

// ---- visibility and platform events -----------------------------------------------------------

void handle_platform_event(const SharedWindowState& state, platform::PlatformEvent event) {
  switch (event) {
    case platform::PlatformEvent::Toggle:
      toggle_launcher(state);
      break;
    case platform::PlatformEvent::OpenSettings:
      open_settings_handler(state);
      break;
    case platform::PlatformEvent::ThemeChanged:
      theme_changed(state);
      break;
    case platform::PlatformEvent::Exit:
      exit_application(state);
      break;
  }
}

void hide_requested_handler(const SharedWindowState& state) {
  LauncherState& l = *state->launcher;
  close_context_menu(l.window, l);
  if (auto window = l.window.lock()) (void)hide_launcher_window(window);
  l.launcher_visible = false;
}

void open_settings_handler(const SharedWindowState& state) {
  LauncherState& l = *state->launcher;
  close_context_menu(l.window, l);
  if (std::exchange(l.launcher_visible, false)) {
    if (auto window = l.window.lock()) {
      save_window_size(*window);
      (void)hide_launcher_window(window);
    }
  }
  if (!state->settings_controller && state->make_settings_window) (void)state->make_settings_window();
  if (state->settings_controller) state->settings_controller->open();
}

void compact_expand_requested_handler(const SharedWindowState& state) {
  if (auto window = state->launcher->window.lock()) sync_height_and_center(*state, *window);
}

Status show_launcher_at_start(const SharedWindowState& state) {
  LauncherState& l = *state->launcher;
  auto window = l.window.lock();
  if (!window) return Status();
  apply_frame(*state, window);
  VEMRA_TRY(show_launcher_window(window));
  window->window()->requestUpdate();
  l.launcher_visible = true;
  const StalenessTicket::Token generation = state->launcher_show.issue();
  ForegroundWatch watch{state, generation};
  start_single_shot(kShowPositionDelayMs, [watch] { show_and_watch_task(watch); });
  return Status();
}

}  // namespace vemra::ui
