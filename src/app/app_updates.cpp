#include "app/app_updates.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "core/config/config_file.h"
#include "ui/launcher/launcher_state.h"
#include "ui/settings/settings_pages.h"
#include "updates/update_check.h"
#include "updates/update_download.h"
#include "updates/update_jobs.h"

namespace vemra::app {
namespace {

// Shows a view on the settings window; nothing when it is gone.
void show_update_view(const ui::SettingsWindowWeak& weak, const std::optional<updates::UpdatePageView>& view) {
  if (!view) return;
  if (view->error_stream_line) std::fputs(view->error_stream_line->c_str(), stderr);
  if (auto window = weak.lock()) {
    ui::settings::set_settings_status(*window, view->status_text, view->status_is_error);
    ui::settings::set_update_status(*window, view->button_label, view->page_text);
  }
  if (view->quit_event_loop && QCoreApplication::instance() != nullptr) QCoreApplication::quit();
}

void clear_busy() {
  updates::UpdateState& state = updates::update_state();
  std::lock_guard lock(state.mutex);
  state.busy = false;
}

}  // namespace

ui::settings::SettingsUpdates settings_updates() {
  // The release `begin` took out of the shared state, for the install that follows it.
  auto taken = std::make_shared<std::optional<updates::Release>>();
  ui::settings::SettingsUpdates services;
  services.begin = [taken] {
    using Kind = ui::settings::UpdateAction::Kind;
    updates::UpdateState& state = updates::update_state();
    std::lock_guard lock(state.mutex);
    if (state.busy) return ui::settings::UpdateAction{Kind::Ignore, {}};
    state.busy = true;
    if (state.pending) {
      *taken = std::move(state.pending);
      state.pending.reset();
      return ui::settings::UpdateAction{Kind::Install, (*taken)->version};
    }
    return ui::settings::UpdateAction{Kind::Check, {}};
  };
  services.start_check = [](ui::SettingsWindowWeak weak) {
    const bool queued = updates::start_update_check(
        updates::default_update_endpoints(), data_dir(), [weak](updates::CheckOutcome outcome) {
          const bool posted = ui::post_to_event_loop([weak, outcome = std::move(outcome)] {
            const bool alive = !weak.expired();
            show_update_view(weak, updates::record_check_outcome(updates::update_state(), outcome, alive));
          });
          if (!posted) clear_busy();
        });
    // A job that never runs must not leave the button dead until the next start.
    if (!queued) clear_busy();
  };
  services.start_install = [taken](ui::SettingsWindowWeak weak) {
    if (!*taken) {
      clear_busy();
      return;
    }
    updates::Release release = std::move(**taken);
    taken->reset();
    const std::string version = release.version;
    const bool queued = updates::start_update_install(
        std::move(release), updates::default_update_endpoints(), [weak, version](Status outcome) {
          const bool posted = ui::post_to_event_loop([weak, version, outcome = std::move(outcome)] {
            clear_busy();
            show_update_view(weak, updates::install_outcome_view(outcome, version, !weak.expired()));
          });
          if (!posted) clear_busy();
        });
    if (!queued) clear_busy();
  };
  return services;
}

}  // namespace vemra::app
