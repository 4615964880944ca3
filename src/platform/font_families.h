// The font family list offered by the settings window: trimmed, sorted, one entry per name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::platform {

// Full Unicode lower-casing of a UTF-8 text, supplied by the caller's text library.
using LowerCaseFn = std::function<std::string(std::string_view)>;

// From the first family name of every face: blanks trimmed, empty names dropped, sorted by
// lower-case form (ties keep face order), and names equal to the one before them ignoring
// ASCII case dropped (the first spelling stays).
std::vector<std::string> sorted_font_families(const std::vector<std::string>& face_families,
                                              const LowerCaseFn& lower);

// ---- platform layer -------------------------------------------------------------------------

// The installed families, sorted as above. Computed by the first caller (later callers wait for
// it, then share it); empty, and not kept, while no GUI application exists to ask.
const std::vector<std::string>& installed_font_families();

}  // namespace vemra::platform
