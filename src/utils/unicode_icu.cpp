// The Unicode interface answered by ICU (every platform that has it).
#if !defined(_WIN32)

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "utils/unicode.h"

namespace vemra::unicode {

Lowered full_lower(char32_t c) {
  Lowered out;
  UChar src[2];
  int32_t src_len = 0;
  if (c > 0x10FFFF) {
    out.chars[0] = c;
    out.length = 1;
    return out;
  }
  U16_APPEND_UNSAFE(src, src_len, static_cast<UChar32>(c));
  UChar dst[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_strToLower(dst, 8, src, src_len, "", &status);
  if (U_FAILURE(status) || n <= 0) {
    out.chars[0] = c;
    out.length = 1;
    return out;
  }
  for (int32_t i = 0; i < n && out.length < kMaxLowerLength;) {
    UChar32 u;
    U16_NEXT(dst, i, n, u);
    out.chars[out.length++] = static_cast<char32_t>(u);
  }
  return out;
}

char32_t simple_lower(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0; }

bool is_numeric(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0; }

bool is_lowercase_letter(char32_t c) { return u_islower(static_cast<UChar32>(c)) != 0; }

bool is_uppercase_letter(char32_t c) { return u_isupper(static_cast<UChar32>(c)) != 0; }

char32_t ascii_decomposition_base(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  static const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (nfd == nullptr) return 0;
  icu::UnicodeString d;
  if (!nfd->getDecomposition(static_cast<UChar32>(c), d) || d.length() == 0) return 0;
  const UChar32 first = d.char32At(0);
  return first < 0x80 ? static_cast<char32_t>(first) : 0;
}

}  // namespace vemra::unicode

#endif
