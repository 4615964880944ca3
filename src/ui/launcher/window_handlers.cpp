/*
 * Carries out what the launcher window and the platform report: selection changes, opening and
 * closing the detail, showing and hiding, theme changes and a reloaded configuration.
 * install_launcher_handlers binds the window's callbacks to functions that take the shared state
 * and lock the weakly held window when they need it. Selection reports are collected and applied
 * in one later pass. A show draws a number from show_generation and starts delayed tasks that
 * position the window and then watch whether it is in front; a newer number ends the older watch.
 * Selections are matched against query_generation in the same way.
 */
#include "ui/launcher/window_handlers.h"

#include <QCoreApplication>
#include <QQuickWindow>

#include <cmath>
#include <cstdio>
#include <utility>

#include "core/config/config_file.h"
#include "core/config/config_normalize.h"
#include "utils/text.h"
#include "core/engine/query_engine.h"
#include "core/engine/history_store.h"
#include "platform/shell_launch.h"
#include "ui/launcher/activation.h"
#include "ui/launcher/context_menu_entries.h"
#include "ui/launcher/detail_model.h"
#include "ui/launcher/query_run.h"
#include "ui/launcher/result_view.h"
#include "ui/shared/window_appearance.h"
#include "ui/shared/window_creation.h"
#include "utils/background_queue.h"
#include "utils/translation.h"

namespace vemra::ui {
namespace {

using Clock = std::chrono::steady_clock;

bool blank(const std::string& text) { return trim(text).empty(); }

platform::UiWindow ui_window(LauncherWindow& window) { return platform::UiWindow{window.window()}; }

std::string language_of(LauncherState& l) {
  std::string language = "system";
  l.ui_language.with([&](std::string& value) { language = value; });
  return language;
}

// ---- selection ----------------------------------------------------------------------------

void update_current_row(const SharedWindowState& state) {
  // Cleared before the early returns, because selected_index_changed_handler schedules nothing
  // while this is set: a return that left it true would stop selection updates for good.
  state->selection_update_scheduled = false;
  LauncherState& l = *state->launcher;
  auto window = l.window.lock();
  if (!window || !window->get_results_ready()) return;
  // The exchange leaves an empty selection behind, so a report is acted on once. An index stored
  // under query run 7 is dropped when the run is now 8, since it would point into other rows.
  PendingSelection pending = std::exchange(state->pending_selection, PendingSelection{});
  if (!pending.present || pending.generation != l.query_generation.load()) return;

  std::optional<SearchResult> result;
  // A negative index means no row is selected. The result then stays empty, `same` stays false,
  // and the steps below clear the detail, close it and report no actions.
  if (pending.index >= 0) result = find_row_result(l, *window, pending.index);
  bool chosen_by_user = true;
  // A match with applied_selection means the code itself set this row for this run, so the site
  // icon is fetched only for a row that differs from it.
  l.applied_selection.with([&](const auto& applied) {
    chosen_by_user = applied != std::pair<std::uint64_t, std::int32_t>{pending.generation, pending.index};
  });
  if (result && chosen_by_user) download_selected_site_icon(state->launcher, pending.index, *result);

  bool same = false;
  // With the same result still selected, the detail on show stays untouched, even if its row index
  // changed. Otherwise the counter is raised, which outdates detail requests made for the earlier
  // result, and the target is forgotten.
  l.detail_target_id.with([&](std::optional<std::string>& id) { same = id && result && *id == result->id; });
  if (!same) {
    l.detail_request_generation.fetch_add(1);
    l.detail_target_id.with([](std::optional<std::string>& id) { id.reset(); });
  }

  std::optional<DetailView> detail;
  bool has_actions = false;
  if (result) {
    bool dynamic = false;
    // A result whose detail belongs to a provider gets no stored detail here, even if it carries
    // one; a stored detail is also held back unless the visibility is Always. Null providers are
    // skipped.
    for (const auto& provider : l.detail_providers) dynamic = dynamic || (provider && provider->owns_result_detail(*result));
    if (!dynamic && result->visibility == ResultVisibility::Always && result->detail) detail = result->detail;
    has_actions = !context_menu_entries_for(l, *window, *result).empty();
  }
  // Set even when the result is the same, because the menu entries depend on what the window shows
  // now as well as on the result.
  window->set_current_row_has_actions(has_actions);
  if (!same) {
    show_detail_view(*window, detail ? &*detail : nullptr, l.icons);
    window->set_detail_open(detail.has_value());
  }
}

// ---- visibility ---------------------------------------------------------------------------

struct ForegroundWatch {
  SharedWindowState state;
  // The number of the show this watch was armed for; the check compares it with show_generation.
  std::uint64_t armed_generation = 0;
  // Held by pointer, so copies of one watch share the answer. It starts false for each show and is
  // never set back.
  std::shared_ptr<bool> was_foreground = std::make_shared<bool>(false);
};

// Declared ahead because the check and the arming call each other: each round arms the next one,
// and the watch ends when a round does not.
void foreground_check_task(ForegroundWatch watch);

void arm_foreground_check(ForegroundWatch watch) {
  schedule_delayed_ui_task([watch = std::move(watch)] { foreground_check_task(watch); });
}

// One round of the watch. If five rounds find the window not active, not active, active, active,
// not active, the first two wait, the next two note that it was in front, and the fifth hides it.
void foreground_check_task(ForegroundWatch watch) {
  WindowState& s = *watch.state;
  LauncherState& l = *s.launcher;
  auto window = l.window.lock();
  // A toggle raises show_generation even when it hides, so the first test also ends a watch after
  // a quick hide and show. Once a round returns here the watch is over: switching
  // hide_on_focus_loss back on does not revive it before the next show.
  if (s.show_generation.load() != watch.armed_generation || !l.launcher_visible.load() ||
      !l.hide_on_focus_loss.load() || !window) {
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
  // The exchange makes sure only the caller that turns the flag from true to false hides the
  // window. The hide is posted with a weak handle, so the window may be gone by the time it runs.
  if (l.launcher_visible.exchange(false)) {
    start_single_shot(0, [weak = l.window] {
      if (auto w = weak.lock()) (void)hide_launcher_window(w);
    });
  }
}

// The positioning step of a show: centred at its height and brought to the front.
LauncherWindowHandle position_shown_window(WindowState& s) {
  auto window = s.launcher->window.lock();
  if (!window) return nullptr;
  s.platform->center_window_on_monitor(ui_window(*window), window->get_window_height());
  s.platform->bring_window_to_front(ui_window(*window));
  return window;
}

// The start-up variant: it positions and watches, but unlike show_from_platform_task it does not
// focus the search input. Without a window no watch is armed.
void show_and_watch_task(ForegroundWatch watch) {
  if (!position_shown_window(*watch.state)) return;
  arm_foreground_check(std::move(watch));
}

void show_from_platform_task(ForegroundWatch watch) {
  WindowState& s = *watch.state;
  auto window = position_shown_window(s);
  if (!window) return;
  focus_search_input(window);
  window->window()->requestUpdate();
  // Counted from the toggle, the input is focused at once, again after about 10 ms by this task,
  // and a last time after about 70 ms. The timer holds the window weakly, so it does not prolong
  // its life.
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
  // Drawn before the direction is known, so a toggle that hides also outdates the watch of the
  // show before it.
  const std::uint64_t generation = state->show_generation.fetch_add(1) + 1;
  // An atomic flip: exclusive-or with true.
  bool was_visible = l.launcher_visible.load();
  // A failed exchange reloads was_visible with the current value, so the next round flips that
  // one. After the loop it holds the state before the flip: false means this call has to show the
  // window.
  while (!l.launcher_visible.compare_exchange_weak(was_visible, !was_visible)) {
  }
  if (was_visible) {
    (void)hide_launcher_window(window);
    return;
  }
  apply_frame(*state, window);
  // Only an empty compact launcher starts collapsed; with a query or a session still present the
  // expansion is left as it was.
  if (window->get_compact_search() && window->get_query_empty() && !window->get_session_active()) {
    window->set_compact_expanded(false);
  }
  if (QQuickWindow* native = window->window()) {
    const double scale = native->devicePixelRatio();
    const double physical_height = native->height() * scale;
    // Differences of up to half a logical pixel are ignored because the native height is a whole
    // number: at height 400, content of 400.4 changes nothing, while 400.6 resizes to 401. This
    // happens before the show, so the window does not appear at the old height.
    if (std::abs(physical_height / scale - window->get_content_height()) > 0.5) {
      native->resize(native->width(), static_cast<int>(std::lround(window->get_content_height())));
    }
  }
  (void)show_launcher_window(window);
  window->window()->requestUpdate();
  state->platform->bring_window_to_front(ui_window(*window));
  focus_search_input(window);
  ForegroundWatch watch{state, generation};
  // The watch is armed by the delayed task and carries the number drawn above. If another toggle
  // comes in between, its first check finds a newer number and stops.
  start_single_shot(kShowPositionDelayMs, [watch] { show_from_platform_task(watch); });
}

// Theme colours and dark flag on both windows.
void theme_both_windows(const WindowState& state, const Config& config, bool dark) {
  // The locked handles keep both windows alive while raw pointers to them are in use. Either may
  // be null, for example when the settings window has not been opened yet.
  auto launcher = state.launcher->window.lock();
  auto settings = state.settings.lock();
  apply_theme_to_windows(dark, config, *state.platform, launcher.get(), settings.get());
}

// A fixed theme ignores the system's change. If the configuration cannot be loaded, the present
// colours stay instead of being replaced by those of a default configuration.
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
  // quit() only asks the event loop to leave, and this function returns normally afterwards.
  if (QCoreApplication::instance() != nullptr) QCoreApplication::quit();
}

}  // namespace

void sync_height_and_center(WindowState& s, LauncherWindow& window) {
  if (sync_window_height(window) && s.platform) {
    s.platform->center_window_on_monitor(ui_window(window), window.get_window_height());
  }
}

// ---- selection and detail ------------------------------------------------------------------

void selected_index_changed_handler(const SharedWindowState& state, std::int32_t index) {
  // Each report overwrites the one before, so rows 1, 2 and 3 reported before the pass runs lead
  // to a single update for row 3.
  state->pending_selection = PendingSelection{true, index, state->launcher->query_generation.load()};
  if (state->selection_update_scheduled) return;
  state->selection_update_scheduled = true;
  // If the timer cannot be started, no pass will come to clear the flag, so it is cleared here and
  // the next report can try again.
  if (!start_single_shot(0, [state] { update_current_row(state); })) state->selection_update_scheduled = false;
}

void escape_detail_handler(const SharedWindowState& state) {
  LauncherState& l = *state->launcher;
  const std::uint64_t request = l.detail_request_generation.fetch_add(1) + 1;
  l.detail_target_id.with([](std::optional<std::string>& id) { id.reset(); });
  auto window = l.window.lock();
  if (!window) return;
  window->set_detail_open(false);
  window->set_detail_from_empty_state(false);
  // The content is cleared only if no newer detail request began and the detail was not opened
  // again during the calls above; otherwise the new view would be wiped.
  if (l.detail_request_generation.load() == request && !window->get_detail_open()) {
    show_detail_view(*window, nullptr, l.icons);
  }
}

void detail_link_clicked_handler(const SharedWindowState& state, const std::string& link) {
  LauncherState& l = *state->launcher;
  auto window = l.window.lock();
  if (!window || !window->get_results_ready()) return;
  if (!platform::open_preview_link(link).ok()) {
    window->set_error_text(translate_text(language_of(l), "", "Could not open preview link"));
  }
}

void empty_state_clicked_handler(const SharedWindowState& state) {
  LauncherState& l = *state->launcher;
  auto window = l.window.lock();
  if (!window || !window->get_results_ready()) return;
  std::optional<SearchResult> row;
  // The row is copied out, so the guarded value is not held while the view is filled.
  l.empty_state_row.with([&](std::optional<SearchResult>& value) { row = value; });
  if (!row || !row->detail) return;
  // Outdates a detail request still under way for a selected row. The source flag is set before
  // the detail opens, so whatever reacts to the opening already sees where it came from.
  l.detail_request_generation.fetch_add(1);
  show_detail_view(*window, &*row->detail, l.icons);
  window->set_detail_from_empty_state(true);
  window->set_detail_open(true);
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
  // show_generation stays as it is here; a watch still armed ends because its next check finds
  // this flag false.
  l.launcher_visible = false;
}

void open_settings_handler(const SharedWindowState& state) {
  LauncherState& l = *state->launcher;
  close_context_menu(l.window, l);
  // The former value decides: a launcher that was already hidden is neither measured nor hidden
  // again.
  if (l.launcher_visible.exchange(false)) {
    if (auto window = l.window.lock()) {
      save_window_size(*window);
      (void)hide_launcher_window(window);
    }
  }
  // The factory's answer can be ignored, because the controller is tested again below: if none was
  // made, nothing opens.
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
  // Has to be true before the first foreground check, which ends the watch when it finds the
  // launcher marked hidden.
  l.launcher_visible = true;
  const std::uint64_t generation = state->show_generation.fetch_add(1) + 1;
  ForegroundWatch watch{state, generation};
  start_single_shot(kShowPositionDelayMs, [watch] { show_and_watch_task(watch); });
  return Status();
}

void install_launcher_handlers(const SharedWindowState& state) {
  auto window = state->launcher->window.lock();
  if (!window) return;
  // Handlers hold the state; the state holds the window only weakly, so nothing cycles.
  window->on_escape_detail([state] { escape_detail_handler(state); });
  window->on_empty_state_clicked([state] { empty_state_clicked_handler(state); });
  window->on_exit_session([state] { exit_session_handler(state); });
  window->on_navigate_back([state] { navigate_back_handler(state); });
  // The chip goes through the window's own exit-session callback, so both ways out of a session
  // run the same handler. A strong handle here would make the window own itself and never be
  // freed.
  window->on_session_chip_clicked([weak = state->launcher->window] {
    if (auto w = weak.lock()) w->invoke_exit_session();
  });
  window->on_submit_session_query([state] { submit_session_query_handler(state); });
  window->on_detail_link_clicked([state](const std::string& link) { detail_link_clicked_handler(state, link); });
  // The one callback here whose handler result is returned to the window.
  window->on_rewrite_search_text([state](const std::string& text) { return rewrite_search_text_handler(state, text); });
  window->on_compact_expand_requested([state] { compact_expand_requested_handler(state); });
  window->on_search_text_edited([state](const std::string& text) { search_text_edited_handler(state, text); });
  window->on_selected_index_changed([state](int index) { selected_index_changed_handler(state, index); });
  window->on_result_chosen([state](int row) { result_chosen_handler(state, row); });
  window->on_visible_rows_changed([state](int first, int end) { visible_rows_changed_handler(state, first, end); });
  window->on_category_filter_chosen([state](const std::string& text) { category_filter_chosen_handler(state, text); });
  window->on_context_menu_requested([state](int row, bool keyboard) { context_menu_requested_handler(state, row, keyboard); });
  window->on_context_menu_entry_chosen([state] { context_menu_entry_chosen_handler(state); });
  window->on_launch_requested([state](const std::string& id) { launch_requested_handler(state, id); });
  window->on_detail_action_clicked([state](int index) { detail_action_clicked_handler(state, index); });
  window->on_hide_requested([state] { hide_requested_handler(state); });
  window->on_settings_requested([state] { open_settings_handler(state); });
  state->platform->set_window_event_callback(ui_window(*window),
                                             [l = state->launcher] { on_launcher_focus_change(l); });
}

// ---- theme, fonts and the reloaded configuration ---------------------------------------------

void apply_reloaded_config(const SharedWindowState& state, const Config& config) {
  LauncherState& l = *state->launcher;
  l.ui_language.with([&](std::string& language) { language = config.language; });
  set_ui_language_setting(config.language);
  // The stored setting may be "system" and not a language, so the window is given the resolved
  // value while the cells above keep the setting.
  const std::string resolved = resolve_ui_language(config.language);
  theme_both_windows(*state, config, use_dark_theme(config, *state->platform));
  const std::string family = effective_font_family(config.font_family);
  if (auto window = l.window.lock()) {
    (void)window->select_language(resolved);
    window->set_font_family(family);
    window->set_font_size(static_cast<float>(config.font_size));
    window->set_compact_search(config.compact_search);
    if (config.compact_search) {
      bool empty = false;
      // A query of spaces counts as empty here, so it does not keep the compact window expanded.
      l.last_query_text.with([&](std::string& text) { empty = blank(text); });
      if (empty && !window->get_session_active()) window->set_compact_expanded(false);
    }
    window->set_window_width(static_cast<int>(config.window_width));
    window->set_window_height(static_cast<float>(config.window_height));
    // Follows the configured width and height, so that the height is then fitted to the content
    // and the window centred again if that changed it.
    sync_height_and_center(*state, *window);
    window->set_list_item_height(static_cast<float>(config.list_item_height));
  }
  if (state->settings_controller) state->settings_controller->config_reloaded(config);
}

void apply_font_after_warmup(const SharedWindowState& state) {
  set_font_families_ready();
  if (state->settings_controller) state->settings_controller->fonts_ready();
  LoadedConfig loaded = load_config_or_default();
  if (!loaded.loaded) return;
  const std::string family = effective_font_family(loaded.config.font_family);
  // If the stored text is "A, B" and "B" is the family in effect, the window gets "B". An empty or
  // unchanged answer leaves its font alone.
  if (family.empty() || family == loaded.config.font_family) return;
  if (auto window = state->launcher->window.lock()) window->set_font_family(family);
}

}  // namespace vemra::ui
