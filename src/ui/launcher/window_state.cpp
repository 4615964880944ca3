/*
 * Builds the shared state the launcher's handlers run on, with flags and language taken from the
 * configuration, and gives out single launcher flags as shared handles.
 */
#include "ui/launcher/window_state.h"

namespace vemra::ui {

SharedWindowState make_window_state(const Config& config, platform::PlatformHandle platform) {
  auto state = std::make_shared<WindowState>();
  state->launcher = std::make_shared<LauncherState>();
  state->platform = std::move(platform);
  LauncherState& l = *state->launcher;
  l.show_advanced_details = config.show_advanced_details;
  l.show_advanced_launch_entries = config.show_advanced_launch_entries;
  l.hide_on_focus_loss = config.hide_on_focus_loss;
  l.ui_language = config.language;
  state->animations_enabled->store(config.animations_enabled);
  state->follow_system_theme->store(config.theme == "system");
  return state;
}

// The aliasing constructor points at one member while sharing ownership of the whole
// LauncherState.
engine::SharedFlag launcher_flag(const SharedWindowState& state, std::atomic<bool> LauncherState::*flag) {
  return engine::SharedFlag(state->launcher, &((*state->launcher).*flag));
}

}  // namespace vemra::ui
