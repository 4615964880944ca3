// Start at sign-in: an XDG autostart entry "vemra.desktop" in $XDG_CONFIG_HOME/autostart. The
// former product's entry "zarvo.desktop" goes whenever the entry is written or removed.
#pragma once

#include <filesystem>
#include <optional>

#include "utils/result.h"

namespace vemra::platform {

inline constexpr const char* kAutostartEntryName = "vemra.desktop";
inline constexpr const char* kLegacyAutostartEntryName = "zarvo.desktop";

// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart).
std::optional<std::filesystem::path> autostart_folder();

// ---- platform layer -------------------------------------------------------------------------

// Enabled: the entry starts the running program (never the VEMRA_PORTABLE_EXECUTABLE override).
// Disabled: both entries are removed; a missing folder or entry is success.
Status set_run_at_sign_in(bool enabled);

}  // namespace vemra::platform
