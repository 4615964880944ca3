// Showing a fatal start-up error to the user.
#pragma once

#include <string_view>

namespace vemra::platform {

inline constexpr std::string_view kStartupErrorCaption = "Vemra 启动";

// ---- platform layer -------------------------------------------------------------------------

// An error message box captioned "Vemra 启动", returning when the user closes it; without a
// display the caption and text go to the error stream instead. Never fails.
void show_startup_error(std::string_view text);

}  // namespace vemra::platform
