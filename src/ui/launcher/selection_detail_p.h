// The selected row and the detail panel: a selection change is applied once per event-loop
// turn (context-menu flag, static detail), Escape closes the detail, a detail link opens in
// the browser and the empty-state panel shows its result's detail. Event loop only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/launcher/window_state.h"

namespace vemra::ui {

void selected_index_changed_handler(const SharedWindowState& state, std::int32_t index);
void escape_detail_handler(const SharedWindowState& state);
void detail_link_clicked_handler(const SharedWindowState& state, const std::string& link);
void empty_state_clicked_handler(const SharedWindowState& state);

}  // namespace vemra::ui
