// The installed font families from the toolkit's font database, listed once per process off the
// user-interface thread.
#pragma once

#include <string>
#include <vector>

#include "platform/font_families.h"  // installed_font_families
#include "platform/platform_events.h"

namespace vemra::platform::linux_desktop {

// The warm-up thread's body: lists the fonts, then posts `apply_font` to the event loop when
// there is one (without one the list is still kept).
void warm_up_font_database(const PostToUiLoop& post, UiTask apply_font);

}  // namespace vemra::platform::linux_desktop
