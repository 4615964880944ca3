// Plugin actions started from the window (detail buttons and context-menu entries): the
// plugin's "execute" runs on a background job and its reply becomes the row's notice, or its
// error the toast's message, while the query it was started in is still the current one.
#pragma once

#include <cstdint>
#include <string>

#include "ui/launcher/window_state.h"

namespace vemra::ui {

// Runs a detail view's action button of the selected row; a reply counts as a use of it.
void detail_action_clicked_handler(const SharedWindowState& state, std::int32_t index);
// Runs a plugin action of a menu entry in the background; its reply becomes the notice.
bool submit_window_plugin_action(const SharedWindowState& state, const SearchResult& result,
                                 const std::string& action_id);

}  // namespace vemra::ui
