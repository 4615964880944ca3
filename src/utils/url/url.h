// Absolute URLs parsed and serialised the way web browsers do (scheme and host in canonical
// form, default ports dropped, dot segments resolved, percent-encoding of the path and query),
// which is what web-link identities are compared in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace vemra {

struct ParsedUrl {
  std::string scheme;     // lower case, without ":"
  std::string host;       // serialised host; empty when the URL has none
  bool has_host = false;  // also true for an empty host of a file URL
  bool has_credentials = false;  // a user name or a password before the host
  std::string path;       // serialised path ("/a/b", or the opaque path)
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool special() const;
  // The serialisation without the fragment.
  std::string href_without_fragment() const;
};

// The serialised host of an authority by the browsers' host rules (bracketed IPv6, IPv4 in any
// of its number forms, domains mapped to ASCII); none when it does not parse. `special` is for
// the schemes with default hosts (http, https, ws, wss, ftp, file).
std::optional<std::string> parse_url_host(std::string_view input, bool special);

// Absolute URLs only: a text without a scheme, or one the rules reject (an empty host of an
// http URL, a bad port, a forbidden host character), gives none.
std::optional<ParsedUrl> parse_url(std::string_view text);
// The same, saying why a text is refused: "relative URL without a base", "invalid credentials"
// (a user part without a host after it), "invalid port number", "empty host" or "invalid domain
// character".
Result<ParsedUrl> parse_url_checked(std::string_view text);

}  // namespace vemra
