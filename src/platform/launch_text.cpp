#include "platform/launch_text.h"

#include <cwctype>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#include <wctype.h>
#endif

namespace vemra::platform {

namespace {

char ascii_lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Decodes one code point at text[i]; nullopt for an invalid sequence (i is then advanced by 1).
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else { ++i; return std::nullopt; }
  if (i + len > text.size()) { ++i; return std::nullopt; }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) { ++i; return std::nullopt; }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return std::nullopt; }
  i += len;
  return cp;
}

bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

char32_t lower_code_point(char32_t cp) {
  if (cp < 0x80) return static_cast<char32_t>(ascii_lower_char(static_cast<char>(cp)));
#ifdef _WIN32
  if (cp > 0xFFFF) return cp;
  wchar_t w = static_cast<wchar_t>(cp);
  CharLowerBuffW(&w, 1);
  return static_cast<char32_t>(w);
#else
  // The case tables of the UTF-8 C locale, whatever the process locale is.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
#endif
}

}  // namespace

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  }
  return true;
}

bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower_char(c);
  return out;
}

std::string_view trim_ascii_space(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const auto cp = decode_utf8(text, i);
    if (cp && is_unicode_space(*cp)) continue;
    if (!seen) { begin = at; seen = true; }
    end = i;
  }
  return seen ? text.substr(begin, end - begin) : std::string_view{};
}

bool contains_unicode_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto cp = decode_utf8(text, i);
    if (cp && is_unicode_space(*cp)) return true;
  }
  return false;
}

std::string utf16le_to_utf8(const std::uint8_t* data, std::size_t units) {
  std::u16string text;
  for (std::size_t k = 0; k < units; ++k) {
    const auto u = static_cast<char16_t>(data[2 * k] | (data[2 * k + 1] << 8));
    if (u == 0) break;
    text += u;
  }
  return utf16_to_utf8_lossy(text);
}

std::string path_to_utf8(const std::filesystem::path& path) {
  const auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto cp = decode_utf8(text, i);
    if (!cp) { append_utf8(out, U'\uFFFD'); continue; }
    if (*cp == 0x130) {  // capital I with dot: the one unconditional multi-character mapping
      out += 'i';
      append_utf8(out, 0x307);
      continue;
    }
    append_utf8(out, lower_code_point(*cp));
  }
  return out;
}

}  // namespace vemra::platform
