#include "platform/launch_text.h"

#include <cwctype>

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#include <wctype.h>
#endif

namespace vemra::platform {

namespace {

char32_t lower_code_point(char32_t cp) {
  if (cp < 0x80) return static_cast<char32_t>(ascii_lower(static_cast<char>(cp)));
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
    const char32_t cp = decode_utf8(text, i);
    if (cp == 0x130) {  // capital I with dot: the one unconditional multi-character mapping
      out += 'i';
      append_utf8(out, 0x307);
      continue;
    }
    append_utf8(out, lower_code_point(cp));
  }
  return out;
}

}  // namespace vemra::platform
