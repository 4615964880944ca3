/*
 * Decides whether typed text is a web address and writes it in a form that can be opened.
 * recognize_web_address is the full path: is_web_link judges the text by its characters, host,
 * port and ending, ensure_url_scheme adds a missing scheme, and serialize_web_url parses the
 * result and writes it out again. form_encode stands apart and encodes text for a URL template or
 * a row id. Nothing here keeps state between calls.
 */
#include "providers/dynamic/shortcut/web_address.h"

#include <algorithm>
#include <vector>

#include "utils/text.h"
#include "utils/url/url.h"

namespace vemra::dynamic {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

void append_percent(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 0x0F];
}

// Empty parts are kept: "a..b" gives "a", "" and "b", which lets is_host_label refuse the doubled
// dot.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool is_host_label(std::string_view label) {
  // 63 is the DNS limit for one label, counted here in bytes; non-ASCII bytes pass the check
  // below.
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  for (char c : label) {
    if (!is_alnum(c) && c != '-' && static_cast<unsigned char>(c) < 0x80) return false;
  }
  return true;
}

bool all_digits(std::string_view s) {
  // An empty port, as in "host:", must not pass.
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// A top-level domain is letters, non-ASCII or an IDNA "xn--" label; "3.14" or "1.5e3" are no host names.
bool is_top_level_label(std::string_view label) {
  if (label.starts_with("xn--")) return label.size() > 4;
  for (char c : label) {
    if (!is_alpha(c) && static_cast<unsigned char>(c) < 0x80) return false;
  }
  return true;
}

// The scheme part a link may carry; only web schemes count.
std::size_t web_scheme_length(std::string_view text) {
  if (text.starts_with("http://")) return 7;
  if (text.starts_with("https://")) return 8;
  return 0;
}

}  // namespace

std::string form_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Encoding goes byte by byte, so "é" in UTF-8 becomes "%C3%A9"; the unsigned value keeps the
    // shift in append_percent from seeing a negative number.
    const auto b = static_cast<unsigned char>(c);
    if (is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      append_percent(out, b);
    }
  }
  return out;
}

std::string ensure_url_scheme(std::string_view text) {
  if (text.starts_with("http://") || text.starts_with("https://")) return std::string(text);
  return "https://" + std::string(text);
}

bool is_web_link(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F || c == '<' || c == '>' || c == '"') return false;
  }
  const std::size_t scheme = web_scheme_length(text);
  const std::string_view rest = text.substr(scheme);
  // Without a path, query or fragment find_first_of gives npos, and min turns that into the end of
  // the text.
  const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view host = rest.substr(0, authority_end);
  if (host.find('@') != std::string_view::npos) return false;  // e-mail addresses and user names
  // The first colon starts the port, so a bracketed IPv6 host such as "[::1]" is refused: ":1]" is
  // not all digits.
  if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    const auto port = host.substr(colon + 1);
    if (!all_digits(port) || port.size() > 5) return false;
    host = host.substr(0, colon);
  }
  const auto labels = split(host, '.');
  for (auto label : labels) {
    if (!is_host_label(label)) return false;
  }
  // Without a scheme, "localhost" is refused for having one label; with a web scheme in front it
  // passes.
  if (scheme == 0 && (labels.size() < 2 || !is_top_level_label(labels.back()))) return false;

  // A link stops before trailing sentence punctuation and before an unmatched closing bracket.
  if (std::string_view(".,:;!?'").find(text.back()) != std::string_view::npos) return false;
  // Only the part after the host is counted: "/a(b)" and "/a(b" pass, "/a)b" does not.
  int round = 0, square = 0, curly = 0;
  for (char c : rest.substr(authority_end)) {
    round += c == '(' ? 1 : c == ')' ? -1 : 0;
    square += c == '[' ? 1 : c == ']' ? -1 : 0;
    curly += c == '{' ? 1 : c == '}' ? -1 : 0;
    if (round < 0 || square < 0 || curly < 0) return false;
  }
  return true;
}

std::optional<std::string> serialize_web_url(std::string_view text) {
  const auto url = parse_url(text);
  if (!url || (url->scheme != "http" && url->scheme != "https") || !url->has_host || url->host.empty()) {
    return std::nullopt;
  }
  std::string out = url->href_without_fragment();
  if (url->fragment) out += "#" + *url->fragment;
  return out;
}

std::optional<std::string> recognize_web_address(std::string_view argument) {
  // The check runs on the text as typed: with the scheme already added, a single word would pass
  // as a host.
  if (argument.empty() || contains_white_space(argument) || !is_web_link(argument)) return std::nullopt;
  return serialize_web_url(ensure_url_scheme(argument));
}

}  // namespace vemra::dynamic
