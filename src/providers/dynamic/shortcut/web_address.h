// Texts of the web shortcuts: form encoding of queries, and recognising a typed web address
// (with or without a scheme) and writing it as a browser would.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vemra::dynamic {

// application/x-www-form-urlencoded bytes: A-Z a-z 0-9 * - . _ stay, a blank becomes "+", every
// other byte "%XX" (upper-case hexadecimal).
std::string form_encode(std::string_view text);

// The text when it begins with "http://" or "https://" (exactly), else "https://" + text.
std::string ensure_url_scheme(std::string_view text);

// Whether the whole text is one web link: an optional "http://" or "https://", a host name
// (without a scheme at least two labels, the last one not a number), an optional port, and an
// optional path, query and fragment. E-mail addresses and user names are not links, and a link
// never ends in sentence punctuation or an unmatched closing bracket.
bool is_web_link(std::string_view text);

// An http or https URL with a host, parsed and serialised as browsers do; none for anything else.
std::optional<std::string> serialize_web_url(std::string_view text);

// The address a typed argument stands for when the whole argument is a web link.
std::optional<std::string> recognize_web_address(std::string_view argument);

}  // namespace vemra::dynamic
