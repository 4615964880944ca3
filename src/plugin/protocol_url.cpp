#include "plugin/protocol_url_p.h"

#include <cstdint>
#include <optional>
#include <string>

#include "utils/text.h"
#include "utils/url/url.h"

namespace vemra::plugin {

namespace {

// The parts of a parsed absolute URL that the check looks at, parsed by the rules browsers use
// (scheme, then for a URL with an authority its credentials, host and port).
struct UrlParts {
  std::string scheme;
  bool has_host = false;
  bool has_credentials = false;
};

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// The host of an authority by the browsers' rules; whether there is one, or none when it does
// not parse.
std::optional<bool> parse_host(std::string_view host, bool special) {
  const std::optional<std::string> parsed = parse_url_host(host, special);
  if (!parsed) return std::nullopt;
  return !parsed->empty();
}

std::optional<UrlParts> parse_absolute_url(std::string_view raw, std::string& why) {
  // Browsers drop tabs and line breaks anywhere and C0 controls and blanks at the ends.
  std::string input;
  for (char c : raw) {
    if (c != '\t' && c != '\n' && c != '\r') input += c;
  }
  std::size_t begin = 0;
  std::size_t end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  const std::string_view text = std::string_view(input).substr(begin, end - begin);

  UrlParts parts;
  std::size_t i = 0;
  if (text.empty() || !is_ascii_alpha(text[0])) {
    why = "relative URL without a base";
    return std::nullopt;
  }
  while (i < text.size() && (is_ascii_alpha(text[i]) || is_ascii_digit(text[i]) || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.')) {
    ++i;
  }
  if (i == text.size() || text[i] != ':') {
    why = "relative URL without a base";
    return std::nullopt;
  }
  parts.scheme = ascii_lower(text.substr(0, i));
  std::string_view rest = text.substr(i + 1);
  const bool special = is_special(parts.scheme);
  const auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };

  if (parts.scheme == "file") {
    parts.has_host = rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1]);
    return parts;
  }
  if (special) {
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
  } else if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
    rest.remove_prefix(2);
  } else {
    return parts;  // a path-only URL such as "mailto:x"
  }

  std::size_t authority_end = 0;
  while (authority_end < rest.size() && !is_slash(rest[authority_end]) && rest[authority_end] != '?' &&
         rest[authority_end] != '#') {
    ++authority_end;
  }
  std::string_view authority = rest.substr(0, authority_end);
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const std::size_t colon = userinfo.find(':');
    const std::string_view user = userinfo.substr(0, colon);
    const std::string_view password = colon == std::string_view::npos ? std::string_view() : userinfo.substr(colon + 1);
    parts.has_credentials = !user.empty() || !password.empty();
    authority.remove_prefix(at + 1);
    if (authority.empty()) {
      why = "invalid credentials";
      return std::nullopt;
    }
  }
  // The port follows the last colon outside an IPv6 address.
  std::string_view host = authority;
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    const std::string_view port = authority.substr(colon + 1);
    std::uint32_t value = 0;
    for (char c : port) {
      if (!is_ascii_digit(c)) {
        why = "invalid port number";
        return std::nullopt;
      }
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      if (value > 65535) {
        why = "invalid port number";
        return std::nullopt;
      }
    }
    if (host.empty() && special) {
      why = "empty host";
      return std::nullopt;
    }
  }
  auto has_host = parse_host(host, special);
  if (!has_host) {
    why = host.empty() ? "empty host" : "invalid domain character";
    return std::nullopt;
  }
  parts.has_host = *has_host;
  return parts;
}

}  // namespace

Status validate_plugin_url(std::string_view text) {
  const std::string trimmed = trim(text);
  std::string why;
  const std::optional<UrlParts> url = parse_absolute_url(trimmed, why);
  if (!url) return Error("invalid plugin URL", Error(why));
  const bool acceptable = (url->scheme == "http" || url->scheme == "https") && url->has_host &&
                          !url->has_credentials && !contains_white_space(trimmed);
  if (!acceptable) return Error("plugin URL must be an HTTP(S) URL without credentials or whitespace");
  return {};
}

}  // namespace vemra::plugin
