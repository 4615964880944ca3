#include "plugin/protocol_url.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config/text.h"
#include "utils/utf8.h"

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
bool is_ascii_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

bool is_forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_char(unsigned char c) {
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) && is_ascii_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One part of an IPv4 address: decimal, 0x-hex or 0-octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  if (part.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : part) {
    int digit = -1;
    if (radix == 16 && is_ascii_hex(c)) digit = hex_value(c);
    if (radix == 10 && is_ascii_digit(c)) digit = c - '0';
    if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    if (digit < 0) return std::nullopt;
    n = n * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (n > 0xFFFFFFFFull) n = 0x100000000ull;  // stays out of range without overflowing
  }
  return n;
}

// A host whose last label is a number must be a whole IPv4 address.
bool ends_in_number(std::string_view host) {
  std::string_view last = host;
  if (!last.empty() && last.back() == '.') last.remove_suffix(1);
  const std::size_t dot = last.rfind('.');
  if (dot != std::string_view::npos) last = last.substr(dot + 1);
  if (last.empty()) return false;
  bool digits = true;
  for (char c : last) digits = digits && is_ascii_digit(c);
  if (digits) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    for (char c : last.substr(2)) {
      if (!is_ascii_hex(c)) return false;
    }
    return true;
  }
  return false;
}

bool valid_ipv4(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      parts.push_back(host.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return false;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return false;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return false;
  }
  const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  return numbers.back() < limit;
}

bool valid_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return false;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return false;
    if (at(p) == ':') {
      if (compress) return false;
      ++p;
      compress = ++piece;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<char>(at(p)))) {
      value = value * 16 + static_cast<std::uint32_t>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return false;
      p -= length;
      if (piece > 6) return false;
      std::size_t numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<std::uint32_t> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return false;
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return false;
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          const std::uint32_t digit = static_cast<std::uint32_t>(at(p) - '0');
          if (!ipv4_piece) {
            ipv4_piece = digit;
          } else if (*ipv4_piece == 0) {
            return false;
          } else {
            ipv4_piece = *ipv4_piece * 10 + digit;
          }
          if (*ipv4_piece > 255) return false;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return false;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return false;
    } else if (at(p) != -1) {
      return false;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  return compress.has_value() || piece == 8;
}

// The host of an authority; nullopt when it does not parse.
std::optional<bool> parse_host(std::string_view host, bool special) {
  if (!host.empty() && host.front() == '[') {
    if (host.back() != ']') return std::nullopt;
    if (!valid_ipv6(host.substr(1, host.size() - 2))) return std::nullopt;
    return true;
  }
  if (!special) {
    for (char c : host) {
      if (is_forbidden_host_char(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return !host.empty();
  }
  if (host.empty()) return std::nullopt;
  const std::string decoded = percent_decode(host);
  if (!is_valid_utf8(decoded)) return std::nullopt;
  std::string ascii;
  for (char c : decoded) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && is_forbidden_domain_char(u)) return std::nullopt;
    ascii += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // Domain mapping turns the other white space into blanks, which no host may hold.
  if (config_text::contains_white_space(decoded)) return std::nullopt;
  if (ends_in_number(ascii) && !valid_ipv4(ascii)) return std::nullopt;
  return true;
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
  parts.scheme = config_text::ascii_lower(text.substr(0, i));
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
  const std::string trimmed = config_text::trim(text);
  std::string why;
  const std::optional<UrlParts> url = parse_absolute_url(trimmed, why);
  if (!url) return Error("invalid plugin URL", Error(why));
  const bool acceptable = (url->scheme == "http" || url->scheme == "https") && url->has_host &&
                          !url->has_credentials && !config_text::contains_white_space(trimmed);
  if (!acceptable) return Error("plugin URL must be an HTTP(S) URL without credentials or whitespace");
  return {};
}

}  // namespace vemra::plugin
