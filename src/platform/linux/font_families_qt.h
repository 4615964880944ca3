// The installed font families, listed once per process off the user-interface thread.
#pragma once

#include <string>
#include <vector>

#include "platform/platform_events.h"

namespace vemra::platform::linux_desktop {

// Computed by the first caller (later callers wait for it, then share it). Empty, and not
// kept, while no GUI application exists to ask the font database.
const std::vector<std::string>& installed_font_families();

// The warm-up thread's body: lists the fonts, then posts `apply_font` to the event loop when
// there is one (without one the list is still kept).
void warm_up_font_database(const PostToUiLoop& post, UiTask apply_font);

}  // namespace vemra::platform::linux_desktop
