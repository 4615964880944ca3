// The reloaded configuration and the warmed-up font list on the window side. Event loop only.
#pragma once

#include "core/config/config.h"
#include "ui/launcher/window_state.h"

namespace vemra::ui {

// The reloaded configuration on the window side (posted by the search worker).
void apply_reloaded_config(const SharedWindowState& state, const Config& config);
// After the font list was warmed up: a family that differs from the stored text is applied.
void apply_font_after_warmup(const SharedWindowState& state);

}  // namespace vemra::ui
