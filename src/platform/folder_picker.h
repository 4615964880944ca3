// Letting the user choose a folder (portable set-up, indexed folders of the settings page).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "utils/result.h"

namespace vemra::platform {

// ---- platform layer -------------------------------------------------------------------------

// Blocks until the dialog closes: the chosen folder, nothing when cancelled, or an error. Runs
// on the user-interface thread of a widget application; the owner is a native window id.
Result<std::optional<std::string>> pick_folder(std::optional<std::uint64_t> owner_window);

}  // namespace vemra::platform
