#include "ui/launcher/launcher_handlers.h"

#include "ui/launcher/context_menu_p.h"
#include "ui/launcher/plugin_actions_p.h"
#include "ui/launcher/search_edits.h"
#include "ui/launcher/selection_detail_p.h"
#include "ui/launcher/visible_rows_p.h"
#include "ui/launcher/window_visibility.h"

namespace vemra::ui {

void install_launcher_handlers(const SharedWindowState& state) {
  auto window = state->launcher->window.lock();
  if (!window) return;
  // Handlers hold the state; the state holds the window only weakly, so nothing cycles.
  window->on_escape_detail([state] { escape_detail_handler(state); });
  window->on_empty_state_clicked([state] { empty_state_clicked_handler(state); });
  window->on_exit_session([state] { exit_session_handler(state); });
  window->on_navigate_back([state] { navigate_back_handler(state); });
  window->on_session_chip_clicked([weak = state->launcher->window] {
    if (auto w = weak.lock()) w->invoke_exit_session();
  });
  window->on_submit_session_query([state] { submit_session_query_handler(state); });
  window->on_detail_link_clicked([state](const std::string& link) { detail_link_clicked_handler(state, link); });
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
  window->on_context_shortcut([state](const std::string& id) { return context_shortcut_handler(state, id); });
  window->on_detail_action_clicked([state](int index) { detail_action_clicked_handler(state, index); });
  window->on_hide_requested([state] { hide_requested_handler(state); });
  window->on_settings_requested([state] { open_settings_handler(state); });
  state->platform->set_window_event_callback(platform::UiWindow{window->window()},
                                             [l = state->launcher] { on_launcher_focus_change(l); });
}
}  // namespace vemra::ui
