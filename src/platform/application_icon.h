// The program's mark, an open book on a rounded tile, as an SVG document: the windows draw it as
// their icon, and the desktop entries of the program name it once it is in the user's icon theme.
#pragma once

#include <string_view>

namespace vemra::platform {

// The icon's name in an icon theme, as a desktop entry's Icon names it.
inline constexpr std::string_view kApplicationIconName = "vemra";

inline constexpr std::string_view kApplicationIconSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="700" height="700" viewBox="0 0 48 48">)"
    R"(<rect x="2" y="2" width="44" height="44" rx="10" fill="#2B2B3A"/>)"
    R"(<path fill="#5C6BC0" d="M10 10h24a4 4 0 0 1 4 4v26H14a4 4 0 0 1-4-4z"/>)"
    R"(<path fill="#7986CB" d="M14 36h24v4H14a2 2 0 0 1 0-4z"/>)"
    R"(<path fill="#FFB74D" d="M27 10h6v13l-3-2-3 2z"/></svg>)";

}  // namespace vemra::platform
