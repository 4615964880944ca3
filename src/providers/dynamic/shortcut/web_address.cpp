#include "providers/dynamic/shortcut/web_address.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/launch_text.h"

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
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  for (char c : label) {
    if (!is_alnum(c) && c != '-') return false;
  }
  return true;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// A top-level domain is letters (or an IDNA "xn--" label); "3.14" or "1.5e3" are no host names.
bool is_top_level_label(std::string_view label) {
  if (label.starts_with("xn--")) return label.size() > 4;
  for (char c : label) {
    if (!is_alpha(c)) return false;
  }
  return true;
}

// Dotted decimal IPv4 only; the other notations browsers accept are left unrecognised.
bool is_ipv4(std::string_view host) {
  const auto parts = split(host, '.');
  if (parts.size() != 4) return false;
  for (auto p : parts) {
    if (!all_digits(p) || p.size() > 3 || (p.size() > 1 && p.front() == '0')) return false;
    if (std::stoi(std::string(p)) > 255) return false;
  }
  return true;
}

// The scheme part a link may carry; only web schemes count.
std::size_t web_scheme_length(std::string_view text) {
  if (text.starts_with("http://")) return 7;
  if (text.starts_with("https://")) return 8;
  return 0;
}

// C0 controls, DEL and every non-ASCII byte, plus the set's own characters.
bool needs_percent(unsigned char b, std::string_view extra) {
  return b < 0x20 || b > 0x7E || extra.find(static_cast<char>(b)) != std::string_view::npos;
}

void append_encoded(std::string& out, std::string_view text, std::string_view extra) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (needs_percent(b, extra)) {
      append_percent(out, b);
    } else {
      out += c;
    }
  }
}

constexpr std::string_view kPathSet = " \"#<>?`{}";
constexpr std::string_view kQuerySet = " \"#<>'";
constexpr std::string_view kFragmentSet = " \"<>`";

bool is_single_dot(std::string_view s) { return s == "." || platform::equals_ignore_ascii_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || platform::equals_ignore_ascii_case(s, ".%2e") || platform::equals_ignore_ascii_case(s, "%2e.") ||
         platform::equals_ignore_ascii_case(s, "%2e%2e");
}

std::string serialize_path(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';  // web URLs read a backslash as a slash
  }
  if (path.empty()) return "/";
  std::vector<std::string_view> out;
  const auto segments = split(std::string_view(path).substr(1), '/');
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const bool last = i + 1 == segments.size();
    if (is_double_dot(segments[i])) {
      if (!out.empty()) out.pop_back();
      if (last) out.emplace_back();
    } else if (is_single_dot(segments[i])) {
      if (last) out.emplace_back();
    } else {
      out.push_back(segments[i]);
    }
  }
  std::string text;
  for (auto s : out) {
    text += '/';
    append_encoded(text, s, kPathSet);
  }
  return text.empty() ? "/" : text;
}

}  // namespace

std::string form_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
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
  const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view host = rest.substr(0, authority_end);
  if (host.find('@') != std::string_view::npos) return false;  // e-mail addresses and user names
  if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    const auto port = host.substr(colon + 1);
    if (!all_digits(port) || port.size() > 5) return false;
    host = host.substr(0, colon);
  }
  const auto labels = split(host, '.');
  for (auto label : labels) {
    if (!is_host_label(label)) return false;
  }
  if (scheme == 0 && (labels.size() < 2 || !is_top_level_label(labels.back()))) return false;
  if (scheme != 0 && all_digits(labels.back()) && !is_ipv4(host)) return false;

  // A link stops before trailing sentence punctuation and before an unmatched closing bracket.
  if (std::string_view(".,:;!?'").find(text.back()) != std::string_view::npos) return false;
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
  const auto sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string scheme = platform::ascii_lower(text.substr(0, sep));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = text.substr(sep + 3);
  const std::size_t authority_end = std::min(rest.find_first_of("/\\?#"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority_end);

  std::string port;
  if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    const auto digits = authority.substr(colon + 1);
    if (!digits.empty()) {
      if (!all_digits(digits)) return std::nullopt;
      std::uint32_t value = 0;
      for (char c : digits) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
      }
      if (!((scheme == "http" && value == 80) || (scheme == "https" && value == 443))) port = std::to_string(value);
    }
    authority = authority.substr(0, colon);
  }
  const std::string host = platform::ascii_lower(authority);
  if (host.empty()) return std::nullopt;
  for (char c : host) {
    if (!is_alnum(c) && c != '-' && c != '.') return std::nullopt;  // IPv6, user names, non-ASCII: not read here
  }
  auto labels = split(host, '.');
  if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
  if (all_digits(labels.back()) && !is_ipv4(host)) return std::nullopt;

  const std::size_t fragment_at = rest.find('#');
  const std::string_view before_fragment = rest.substr(0, fragment_at);
  const std::size_t query_at = before_fragment.find('?');

  std::string out = scheme + "://" + host;
  if (!port.empty()) out += ":" + port;
  out += serialize_path(std::string(before_fragment.substr(0, query_at)));
  if (query_at != std::string_view::npos) {
    out += '?';
    append_encoded(out, before_fragment.substr(query_at + 1), kQuerySet);
  }
  if (fragment_at != std::string_view::npos) {
    out += '#';
    append_encoded(out, rest.substr(fragment_at + 1), kFragmentSet);
  }
  return out;
}

std::optional<std::string> recognize_web_address(std::string_view argument) {
  if (argument.empty() || platform::contains_unicode_space(argument) || !is_web_link(argument)) return std::nullopt;
  return serialize_web_url(ensure_url_scheme(argument));
}

}  // namespace vemra::dynamic
