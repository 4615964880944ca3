#include "utils/utf8.h"

#include <algorithm>
#include <cstdint>

namespace vemra {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

char32_t decode_utf8(std::string_view s, std::size_t& pos) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  auto cont = [&](std::size_t i) {
    return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
  };
  auto at = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i]) & 0x3F); };
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(pos + 1)) {
    char32_t c = (static_cast<char32_t>(b0 & 0x1F) << 6) | at(pos + 1);
    pos += 2;
    return c;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(pos + 1) && cont(pos + 2)) {
    char32_t c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (at(pos + 1) << 6) | at(pos + 2);
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
      pos += 3;
      return c;
    }
  } else if (b0 >= 0xF0 && b0 <= 0xF4 && cont(pos + 1) && cont(pos + 2) && cont(pos + 3)) {
    char32_t c = (static_cast<char32_t>(b0 & 0x07) << 18) | (at(pos + 1) << 12) | (at(pos + 2) << 6) |
                 at(pos + 3);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      pos += 4;
      return c;
    }
  }
  ++pos;
  return 0xFFFD;
}

char32_t decode_utf8_before(std::string_view s, std::size_t end) {
  std::size_t start = end - 1;
  for (int back = 0; back < 3 && start > 0 &&
                     (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80;
       ++back) {
    --start;
  }
  std::size_t pos = start;
  char32_t c = decode_utf8(s, pos);
  return pos == end ? c : 0xFFFD;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// Length of the well-formed sequence at `i` (Unicode table 3-7), or the length of the maximal
// ill-formed prefix as a negative number (at least 1 byte).
int sequence_at(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) -> int { return k < s.size() ? static_cast<unsigned char>(s[k]) : -1; };
  int b0 = byte(i);
  if (b0 < 0x80) return 1;
  int need;
  int lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    int b = byte(i + static_cast<std::size_t>(k));
    int l = k == 1 ? lo : 0x80;
    int h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) return -k;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    int n = sequence_at(text, i);
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) {
    int n = sequence_at(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      out += kReplacement;
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

std::string utf16le_to_utf8(const unsigned char* data, std::size_t units) {
  std::u16string text;
  text.reserve(units);
  for (std::size_t k = 0; k < units; ++k) {
    const auto u = static_cast<char16_t>(data[2 * k] | (data[2 * k + 1] << 8));
    if (u == 0) break;
    text += u;
  }
  return utf16_to_utf8_lossy(text);
}

std::string utf16_to_utf8_lossy(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      append_utf8(out, cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += kReplacement;
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::optional<std::string> text_from_utf16_buffer(std::u16string_view buffer,
                                                  std::optional<std::size_t> reported_length) {
  if (!reported_length) return std::nullopt;
  std::u16string_view units = buffer.substr(0, std::min(*reported_length, buffer.size()));
  units = units.substr(0, std::min(units.find(u'\0'), units.size()));
  return utf16_to_utf8_lossy(units);
}

void truncate_chars(std::string& text, std::size_t chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == chars) {
      text.resize(i);
      return;
    }
    ++seen;
  }
}

std::string cut_to_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t keep = max_bytes > kCutMark.size() ? max_bytes - kCutMark.size() : 0;
  // Back to the first byte of a character (continuation bytes are 10xxxxxx), at most three steps:
  // text that is not UTF-8 is cut where it is.
  for (int step = 0; step < 3 && keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80; ++step) --keep;
  std::string out(text.substr(0, keep));
  out += kCutMark;
  return out;
}

void append_debug_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // Keep valid multi-byte characters; escape the bytes of broken ones.
      std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (len > 1 && i + len <= text.size() && is_valid_utf8(text.substr(i, len))) {
        out.append(text.substr(i, len));
        i += len;
      } else {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
        ++i;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 16) out += kHex[c >> 4];
          out += kHex[c & 15];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

}  // namespace vemra
