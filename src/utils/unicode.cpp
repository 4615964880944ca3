#include "utils/unicode.h"

#if defined(_WIN32)
#include <vector>
#else
#include <unicode/locid.h>
#include <unicode/unistr.h>
#endif

#include "utils/text.h"
#include "utils/utf8.h"

namespace vemra {

std::string unicode_lower(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return ascii_lower(text);
  const std::string valid = utf8_lossy(text);
#if defined(_WIN32)
  // No ICU here: the generated tables give the same mappings; a capital sigma that ends a word
  // becomes the final form, as ICU's context rule has it.
  auto cased = [](char32_t c) { return unicode::is_lowercase_letter(c) || unicode::is_uppercase_letter(c); };
  std::vector<char32_t> chars;
  for (std::size_t i = 0; i < valid.size();) chars.push_back(decode_utf8(valid, i));
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == 0x3A3 && i > 0 && cased(chars[i - 1]) && (i + 1 == chars.size() || !cased(chars[i + 1]))) {
      append_utf8(out, 0x3C2);
      continue;
    }
    const unicode::Lowered lowered = unicode::full_lower(chars[i]);
    for (std::size_t k = 0; k < lowered.length; ++k) append_utf8(out, lowered.chars[k]);
  }
  return out;
#else
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
#endif
}

}  // namespace vemra
