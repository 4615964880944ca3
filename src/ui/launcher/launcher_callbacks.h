// The launcher window's callbacks: one slot each, which program code fills through the window
// (`on_x`) and the view model raises when the QML reports what the user did. UI thread only.
#pragma once

#include <string>

#include "ui/shared/window_declarations.h"

namespace vemra::ui {

// Name and signature of each callback.
#define VEMRA_LAUNCHER_CALLBACKS(X)                           \
  X(search_text_edited, void(const std::string&))             \
  X(rewrite_search_text, std::string(const std::string&))     \
  X(result_chosen, void(int))                                 \
  X(selected_index_changed, void(int))                        \
  X(visible_rows_changed, void(int, int))                     \
  X(context_menu_requested, void(int, bool))                  \
  X(context_menu_entry_chosen, void())                        \
  X(launch_requested, void(const std::string&))               \
  X(context_shortcut, bool(const std::string&))               \
  X(category_filter_chosen, void(const std::string&))         \
  X(compact_expand_requested, void())                         \
  X(escape_detail, void())                                    \
  X(exit_session, void())                                     \
  X(hide_requested, void())                                   \
  X(submit_session_query, void())                             \
  X(empty_state_clicked, void())                              \
  X(detail_link_clicked, void(const std::string&))            \
  X(detail_action_clicked, void(int))                         \
  X(session_chip_clicked, void())                             \
  X(settings_requested, void())                               \
  X(navigate_back, void())

struct LauncherCallbacks {
#define VEMRA_CALLBACK_SLOT(name, ...) Callback<__VA_ARGS__> name;
  VEMRA_LAUNCHER_CALLBACKS(VEMRA_CALLBACK_SLOT)
#undef VEMRA_CALLBACK_SLOT
};

}  // namespace vemra::ui
