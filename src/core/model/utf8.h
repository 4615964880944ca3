// UTF-8 checks for text that comes from outside (window titles, file contents, file names).
// Every text we store must be valid UTF-8, or the file holding it could not be read back.
#pragma once

#include <string>
#include <string_view>

namespace vemra {

bool is_valid_utf8(std::string_view text);

// Replaces every ill-formed sequence with U+FFFD, one replacement per maximal ill-formed
// subpart (the usual "substitution of maximal subparts"). Valid text comes back unchanged.
std::string sanitize_utf8(std::string_view text);

// In place; does nothing (and allocates nothing) when the text is already valid.
void sanitize_utf8_in_place(std::string& text);

}  // namespace vemra
