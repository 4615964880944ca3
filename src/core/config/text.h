// Small text rules of the settings: trimming Unicode white space, ASCII case.
#pragma once

#include <string>
#include <string_view>

namespace vemra::config_text {

// Without leading and trailing Unicode white space.
std::string trim(std::string_view text);
bool contains_white_space(std::string_view text);

std::string ascii_lower(std::string_view text);
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

}  // namespace vemra::config_text
