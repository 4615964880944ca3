// The font family list offered by the settings window: trimmed, sorted, one entry per name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vemra::platform {

// From the first family name of every face: blanks trimmed, empty names dropped, sorted by
// full Unicode lower-case form (ties keep face order), and names equal to the one before them ignoring
// ASCII case dropped (the first spelling stays).
std::vector<std::string> sorted_font_families(const std::vector<std::string>& face_families);

// ---- platform layer -------------------------------------------------------------------------

// The installed families, sorted as above. Computed by the first caller (later callers wait for
// it, then share it); empty, and not kept, while no GUI application exists to ask.
const std::vector<std::string>& installed_font_families();

}  // namespace vemra::platform
