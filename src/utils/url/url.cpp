#include "utils/url/url.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unicode/uidna.h>
#endif

#include <array>
#include <cstdint>
#include <vector>

#include "utils/text.h"
#include "utils/utf8.h"

namespace vemra {

namespace {

constexpr std::array<std::pair<std::string_view, int>, 6> kSpecial = {
    {{"ftp", 21}, {"file", -1}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};

int default_port(std::string_view scheme) {
  for (const auto& [name, port] : kSpecial) {
    if (name == scheme) return port;
  }
  return -1;
}

bool is_special_scheme(std::string_view scheme) {
  for (const auto& [name, port] : kSpecial) {
    (void)port;
    if (name == scheme) return true;
  }
  return false;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return hex_digit_value(c) >= 0; }

enum class EncodeSet { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  if (set == EncodeSet::C0) return false;
  if (c == ' ' || c == '"' || c == '<' || c == '>') return true;
  if (set == EncodeSet::Fragment) return c == '`';
  if (c == '#') return true;
  if (set == EncodeSet::Query) return false;
  if (set == EncodeSet::SpecialQuery) return c == '\'';
  if (c == '?' || c == '^' || c == '`' || c == '{' || c == '}') return true;
  if (set == EncodeSet::Path) return false;
  return c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '|';
}

void encode_into(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
}

bool forbidden_host_char(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<' ||
         c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}

bool forbidden_domain_char(unsigned char c) {
  return forbidden_host_char(c) || (c <= 0x1F) || c == '%' || c == 0x7F;
}

constexpr std::uint64_t kIpv4PartCap = 0xFFFFFFFFULL * 256;

// One IPv4 part: decimal, 0x hex or leading-zero octal; none when it is not a number.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  if (part.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : part) {
    int d;
    if (radix == 16) {
      if (!is_hex(c)) return std::nullopt;
      d = hex_digit_value(c);
    } else {
      if (!is_digit(c)) return std::nullopt;
      d = c - '0';
      if (d >= radix) return std::nullopt;
    }
    // Past 2^40 the value is too large for any part; it stops growing, but every character is
    // still checked, since a part with a letter after many digits is no number at all.
    if (v <= kIpv4PartCap) v = v * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
  }
  return v;
}

std::vector<std::string_view> split_dots(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      parts.push_back(host.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (!parts.empty() && parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_digit(c);
    if (digits) return true;
  }
  return ipv4_number(last).has_value();
}

// Some(serialised) or none on failure.
std::optional<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto p : parts) {
    auto n = ipv4_number(p);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  std::uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t ip = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ip += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((ip >> (8 * i)) & 0xFF);
    if (i > 0) out += '.';
  }
  return out;
}

// A bracketed IPv6 address in its compressed lower-case form.
std::optional<std::string> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  if (p < in.size() && in[p] == ':') {
    if (in.size() < 2 || in[1] != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8) return std::nullopt;
    if (in[p] == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && p < in.size() && is_hex(in[p])) {
      value = value * 16 + static_cast<unsigned>(hex_digit_value(in[p]));
      ++p;
      ++length;
    }
    if (p < in.size() && in[p] == '.') {
      if (length == 0 || piece > 6) return std::nullopt;
      p -= static_cast<std::size_t>(length);
      // Embedded IPv4: four decimal parts.
      std::array<unsigned, 4> bytes{};
      int n = 0;
      std::size_t q = p;
      while (q <= in.size() && n < 4) {
        std::size_t dot = in.find('.', q);
        std::string_view part = in.substr(q, dot == std::string_view::npos ? std::string_view::npos : dot - q);
        if (part.empty() || part.size() > 3) return std::nullopt;
        for (char c : part) {
          if (!is_digit(c)) return std::nullopt;
        }
        if (part.size() > 1 && part[0] == '0') return std::nullopt;
        unsigned byte = 0;
        for (char c : part) byte = byte * 10 + static_cast<unsigned>(c - '0');
        bytes[static_cast<std::size_t>(n)] = byte;
        if (bytes[static_cast<std::size_t>(n)] > 255) return std::nullopt;
        ++n;
        if (dot == std::string_view::npos) {
          q = in.size() + 1;
          break;
        }
        q = dot + 1;
      }
      if (n != 4 || q != in.size() + 1) return std::nullopt;
      address[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(bytes[0] * 256 + bytes[1]);
      address[static_cast<std::size_t>(piece + 1)] = static_cast<std::uint16_t>(bytes[2] * 256 + bytes[3]);
      piece += 2;
      p = in.size();
      break;
    }
    if (p < in.size()) {
      if (in[p] != ':') return std::nullopt;
      ++p;
      if (p == in.size()) return std::nullopt;
    }
    address[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[static_cast<std::size_t>(piece)], address[static_cast<std::size_t>(compress + swaps - 1)]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  // Serialise: the first longest run of two or more zero pieces is compressed.
  int best = -1;
  int best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[static_cast<std::size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[static_cast<std::size_t>(i)] == 0) continue;
    ignore0 = false;
    if (i == best) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    unsigned v = address[static_cast<std::size_t>(i)];
    std::string hex;
    do {
      hex.insert(hex.begin(), kHex[v & 15]);
      v >>= 4;
    } while (v != 0);
    out += hex;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// RFC 3492 decoding of the part after "xn--"; false on a bad digit, an overflow or a code point
// that is no scalar value.
bool punycode_decode(std::string_view input, std::u32string& out) {
  constexpr std::uint32_t kBase = 36;
  constexpr std::uint32_t kTmin = 1;
  constexpr std::uint32_t kTmax = 26;
  constexpr std::uint32_t kMax = 0xFFFFFFFFu;
  auto digit_of = [](char c) -> std::uint32_t {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
    return kBase;
  };
  auto adapt = [](std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / 700 : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTmin) * kTmax) / 2) {
      delta /= kBase - kTmin;
      k += kBase;
    }
    return k + (kBase - kTmin + 1) * delta / (delta + 38);
  };
  out.clear();
  const std::size_t last_dash = input.rfind('-');
  const std::size_t basic = last_dash == std::string_view::npos ? 0 : last_dash;
  for (std::size_t j = 0; j < basic; ++j) {
    if (static_cast<unsigned char>(input[j]) >= 0x80) return false;
    out.push_back(static_cast<char32_t>(input[j]));
  }
  std::uint32_t n = 128;
  std::uint32_t i = 0;
  std::uint32_t bias = 72;
  for (std::size_t in = basic > 0 ? basic + 1 : 0; in < input.size();) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= input.size()) return false;
      const std::uint32_t digit = digit_of(input[in++]);
      if (digit >= kBase || digit > (kMax - i) / w) return false;
      i += digit * w;
      const std::uint32_t t = k <= bias ? kTmin : k >= bias + kTmax ? kTmax : k - bias;
      if (digit < t) break;
      if (w > kMax / (kBase - t)) return false;
      w *= kBase - t;
    }
    const auto points = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, points, old_i == 0);
    if (i / points > kMax - n) return false;
    n += i / points;
    i %= points;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return true;
}

bool has_ace_prefix(std::string_view label) {
  return label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') && (label[1] == 'n' || label[1] == 'N') &&
         label[2] == '-' && label[3] == '-';
}

// What an "xn--" label stands for; none when it is no Punycode, or stands for nothing or for
// plain ASCII (which would have been written as itself).
std::optional<std::u32string> decoded_ace_label(std::string_view label) {
  std::u32string out;
  if (!punycode_decode(label.substr(4), out) || out.empty()) return std::nullopt;
  for (char32_t c : out) {
    if (c >= 0x80) return out;
  }
  return std::nullopt;
}

#if defined(_WIN32)
// No ICU here: Windows maps the labels itself (IDNA2008 with the UTS 46 mapping).
std::optional<std::string> windows_idn_to_ascii(std::u32string_view domain) {
  std::wstring wide;
  for (char32_t c : domain) {
    if (c >= 0x10000) {
      wide.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      wide.push_back(static_cast<wchar_t>(c));
    }
  }
  std::wstring ascii(wide.size() * 4 + 64, L'\0');
  const int n = IdnToAscii(0, wide.data(), static_cast<int>(wide.size()), ascii.data(), static_cast<int>(ascii.size()));
  if (n <= 0) return std::nullopt;
  std::string result;
  for (int i = 0; i < n; ++i) {
    if (ascii[static_cast<std::size_t>(i)] >= 0x80) return std::nullopt;
    result += static_cast<char>(ascii[static_cast<std::size_t>(i)]);
  }
  return result;
}
#endif

// Every "xn--" label must be the ASCII form of a valid label. ICU checks this while it maps;
// on Windows the label's Unicode form is mapped by the system and must give the label back.
bool ace_labels_valid(std::string_view domain) {
  for (std::string_view label : split_dots(domain)) {
    if (!has_ace_prefix(label)) continue;
    const std::optional<std::u32string> decoded = decoded_ace_label(label);
    if (!decoded) return false;
#if defined(_WIN32)
    const std::optional<std::string> again = windows_idn_to_ascii(*decoded);
    if (!again || !equals_ignore_ascii_case(*again, label)) return false;
#endif
  }
  return true;
}

std::optional<std::string> domain_to_ascii(const std::string& domain) {
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  bool ace = false;
  for (std::string_view label : split_dots(domain)) ace = ace || has_ace_prefix(label);
  std::string result;
  if (ascii && !ace) {
    result = domain;
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  } else {
#if defined(_WIN32)
    if (ascii) {
      result = ascii_lower(domain);  // its "xn--" labels are checked below
    } else {
      std::u32string code_points;
      for (std::size_t i = 0; i < domain.size();) code_points.push_back(decode_utf8(domain, i));
      std::optional<std::string> mapped = windows_idn_to_ascii(code_points);
      if (!mapped) return std::nullopt;
      result = ascii_lower(*mapped);
    }
#else
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    if (U_FAILURE(status)) return std::nullopt;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    std::vector<char> buffer(domain.size() * 4 + 64);
    int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), buffer.data(),
                                       static_cast<int32_t>(buffer.size()), &info, &status);
    uidna_close(idna);
    // Length errors of labels are not failures in browsers.
    std::uint32_t errors = info.errors & ~static_cast<std::uint32_t>(UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                                                    UIDNA_ERROR_LEADING_HYPHEN |
                                                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4);
    if (U_FAILURE(status) || errors != 0) return std::nullopt;
    result.assign(buffer.data(), static_cast<std::size_t>(n));
#endif
    if (!ace_labels_valid(result)) return std::nullopt;
  }
  if (result.empty()) return std::nullopt;
  for (char c : result) {
    if (forbidden_domain_char(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (ends_in_number(result)) return parse_ipv4(result);
  return result;
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool is_double_dot(std::string_view s) {
  if (s == "..") return true;
  if (s.size() == 4 || s.size() == 6) {
    std::string lower(s);
    for (char& c : lower) {
      if (c == 'E') c = 'e';
    }
    return lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
  }
  return false;
}

bool is_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// A hierarchical path from its raw text; segments separated by "/" (and "\" for special URLs).
std::string parse_path(std::string_view raw, bool special, bool file) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  bool trailing = false;
  auto sep = [&](char c) { return c == '/' || (special && c == '\\'); };
  if (!raw.empty() && sep(raw[0])) start = 1;
  for (std::size_t i = start; i <= raw.size(); ++i) {
    if (i == raw.size() || sep(raw[i])) {
      std::string_view seg = raw.substr(start, i - start);
      bool last = i == raw.size();
      if (is_double_dot(seg)) {
        if (!segments.empty() && !(file && segments.size() == 1 && is_drive_letter(segments[0]))) segments.pop_back();
        if (last) trailing = true;
      } else if (is_single_dot(seg)) {
        if (last) trailing = true;
      } else {
        std::string enc;
        encode_into(enc, seg, EncodeSet::Path);
        if (file && segments.empty() && is_drive_letter(enc)) enc[1] = ':';
        segments.push_back(std::move(enc));
      }
      start = i + 1;
    }
  }
  std::string out;
  for (const auto& s : segments) {
    out += '/';
    out += s;
  }
  if (trailing || out.empty()) out += '/';
  return out;
}

// The credentials before an authority's last "@" as they are written back: "user:pass@",
// "user@", ":pass@" or nothing. The first ":" ends the user name; each part is encoded on its own,
// so a later ":" belongs to the password.
std::string serialise_userinfo(std::string_view text) {
  const std::size_t colon = text.find(':');
  std::string out;
  encode_into(out, text.substr(0, colon), EncodeSet::Userinfo);
  std::string password;
  if (colon != std::string_view::npos) encode_into(password, text.substr(colon + 1), EncodeSet::Userinfo);
  if (!password.empty()) out += ":" + password;
  if (!out.empty()) out += '@';
  return out;
}

// The number of a port's digits (the empty text gives 0); none when it holds another character or
// exceeds 65535.
std::optional<std::uint64_t> port_number(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return value;
}

constexpr const char* kRelativeUrl = "relative URL without a base";
constexpr const char* kInvalidCredentials = "invalid credentials";
constexpr const char* kInvalidPort = "invalid port number";
constexpr const char* kEmptyHost = "empty host";
constexpr const char* kInvalidHost = "invalid domain character";

// The authority (between "//" and the path) into the URL's host as it is written back: the
// credentials before the last "@", the host, and the port after the last ":" outside brackets,
// left out when empty or the scheme's default. A special URL's host is never empty; another's
// may be, but not before a port or after credentials: "y://" and "y:///x" parse, "y://:80" and
// "y://u@:" do not.
Status read_authority(std::string_view authority, ParsedUrl& url) {
  const bool special = url.special();
  std::string userinfo;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    userinfo = serialise_userinfo(authority.substr(0, at));
    url.has_credentials = !userinfo.empty();
    authority = authority.substr(at + 1);
    if (authority.empty()) return Error(kInvalidCredentials);
  }
  std::string_view host_text = authority;
  std::string port;
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host_text = authority.substr(0, colon);
    const std::optional<std::uint64_t> value = port_number(authority.substr(colon + 1));
    if (!value) return Error(kInvalidPort);
    if (colon + 1 < authority.size() && static_cast<int>(*value) != default_port(url.scheme)) {
      port = ":" + std::to_string(*value);
    }
  }
  if (host_text.empty() && (special || colon != std::string_view::npos)) return Error(kEmptyHost);
  const std::optional<std::string> host = parse_url_host(host_text, special);
  if (!host) return Error(kInvalidHost);
  url.host = userinfo + *host + port;
  url.has_host = true;
  return {};
}

}  // namespace

bool ParsedUrl::special() const { return is_special_scheme(scheme); }

std::string ParsedUrl::href_without_fragment() const {
  std::string out = scheme + ":";
  if (has_host) {
    out += "//";
    out += host;
  } else if (!special() && path.size() > 1 && path[0] == '/' && path[1] == '/') {
    out += "/.";
  }
  out += path;
  if (query) {
    out += '?';
    out += *query;
  }
  return out;
}

std::optional<std::string> parse_url_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) {
    for (char c : input) {
      if (forbidden_host_char(static_cast<unsigned char>(c))) return std::nullopt;
    }
    std::string out;
    encode_into(out, input, EncodeSet::C0);
    return out;
  }
  return domain_to_ascii(percent_decode(input));
}

Result<ParsedUrl> parse_url_checked(std::string_view text) {
  // Leading and trailing C0 controls and spaces go, and so do tabs and line breaks anywhere.
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  std::string input;
  input.reserve(e - b);
  for (std::size_t i = b; i < e; ++i) {
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') input += text[i];
  }

  ParsedUrl url;
  std::size_t p = 0;
  if (input.empty() || !is_alpha(input[0])) return Error(kRelativeUrl);
  while (p < input.size() && (is_alpha(input[p]) || is_digit(input[p]) || input[p] == '+' || input[p] == '-' ||
                              input[p] == '.')) {
    ++p;
  }
  if (p >= input.size() || input[p] != ':') return Error(kRelativeUrl);
  url.scheme = input.substr(0, p);
  for (char& c : url.scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  ++p;
  std::string_view rest = std::string_view(input).substr(p);

  // Fragment and query split off first: neither takes part in the authority or path.
  std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    std::string frag;
    encode_into(frag, rest.substr(hash + 1), EncodeSet::Fragment);
    url.fragment = std::move(frag);
    rest = rest.substr(0, hash);
  }
  std::optional<std::string_view> raw_query;
  std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    raw_query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }

  const bool special = url.special();
  const bool file = url.scheme == "file";
  auto slash = [&](char c) { return c == '/' || (special && c == '\\'); };

  if (file) {
    if (rest.size() >= 2 && slash(rest[0]) && slash(rest[1])) {
      rest.remove_prefix(2);
      std::size_t end = 0;
      while (end < rest.size() && !slash(rest[end])) ++end;
      std::string_view host = rest.substr(0, end);
      url.has_host = true;
      if (is_drive_letter(host)) {
        // "file://C:/x" keeps the drive in the path.
      } else {
        rest.remove_prefix(end);
        if (!host.empty()) {
          auto h = parse_url_host(host, true);
          if (!h) return Error(kInvalidHost);
          url.host = *h == "localhost" ? "" : *h;
        }
      }
    } else {
      url.has_host = true;
    }
    url.path = parse_path(rest, true, true);
  } else if (special || rest.starts_with("//")) {
    // A special URL's authority follows any run of slashes, another URL's exactly "//".
    if (special) {
      while (!rest.empty() && slash(rest[0])) rest.remove_prefix(1);
    } else {
      rest.remove_prefix(2);
    }
    std::size_t end = 0;
    while (end < rest.size() && !slash(rest[end])) ++end;
    VEMRA_TRY(read_authority(rest.substr(0, end), url));
    rest.remove_prefix(end);
    url.path = special || !rest.empty() ? parse_path(rest, special, false) : std::string();
  } else if (!rest.empty() && rest[0] == '/') {
    url.path = parse_path(rest, false, false);
  } else {
    // Opaque path ("mailto:x@y"). A space just before the query or fragment is written as %20:
    // left as it is, it would be taken for trailing white space when the text is read again.
    encode_into(url.path, rest, EncodeSet::C0);
    if ((raw_query || url.fragment) && !url.path.empty() && url.path.back() == ' ') {
      url.path.replace(url.path.size() - 1, 1, "%20");
    }
  }

  if (raw_query) {
    std::string q;
    encode_into(q, *raw_query, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
    url.query = std::move(q);
  }
  return url;
}

std::optional<ParsedUrl> parse_url(std::string_view text) {
  Result<ParsedUrl> url = parse_url_checked(text);
  if (!url) return std::nullopt;
  return std::move(url).value();
}

}  // namespace vemra
