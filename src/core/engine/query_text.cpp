/*
 * Reduces text to the form in which it is compared, and measures it by characters or leading
 * bytes. normalize_query hands a fresh buffer to normalize_query_into, which decodes one character
 * at a time, folds full-width forms, holds back white space and passes the rest to
 * append_full_lower. The only state that outlives a call is that function's per-thread cache, so
 * no lock is taken here.
 */
#include "core/engine/query_text.h"

#include <array>

#include "utils/unicode.h"

namespace vemra::engine {

bool is_cjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F);
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) {
    // Setting bit 0x20 folds A-Z onto a-z; '@' and '[' become '`' and '{', which lie just outside
    // the range.
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  }
  return unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

namespace {

// Full lower-case mapping of one character, in isolation (no context rules), root locale.
void append_full_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    return;
  }
  // Per-thread cache: the Unicode lookup dominates normalisation of non-ASCII text.
  struct Slot {
    char32_t key = 0;
    std::uint8_t len = 0;
    char bytes[12] = {};
  };
  thread_local std::array<Slot, 1024> cache{};
  // Characters with the same low ten bits share a slot, as U+00C9 and U+04C9 do, so the key has to
  // be compared; the newer one overwrites the older.
  Slot& slot = cache[c & 1023];
  if (slot.key == c && slot.len > 0) {
    out.append(slot.bytes, slot.len);
    return;
  }
  const unicode::Lowered lowered = unicode::full_lower(c);
  std::string mapped;
  for (std::size_t i = 0; i < lowered.length; ++i) append_utf8(mapped, lowered.chars[i]);
  if (mapped.size() <= sizeof(slot.bytes)) {
    slot.key = c;
    slot.len = static_cast<std::uint8_t>(mapped.size());
    mapped.copy(slot.bytes, mapped.size());
  }
  out += mapped;
}

}  // namespace

void normalize_query_into(std::string_view text, std::string& out) {
  out.clear();
  bool pending = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = next_char(text, pos);
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    if (is_white_space(c)) {
      // The blank waits until another character follows, so none is written at either end: "  Foo
      // Bar " gives "foo bar".
      pending = !out.empty();
      continue;
    }
    if (pending) out.push_back(' ');
    pending = false;
    append_full_lower(out, c);
  }
}

std::string normalize_query(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  normalize_query_into(text, out);
  return out;
}

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  // Continuation bytes (10xxxxxx) are skipped, so the two bytes of "é" count once.
  for (char ch : text) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return n;
}

std::size_t count_cjk_chars(std::string_view text) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < text.size()) n += is_cjk(decode_utf8(text, pos));
  return n;
}

bool is_all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

std::int32_t length_score(std::string_view text) { return length_score_of(count_chars(text)); }

std::uint64_t order_prefix(std::string_view text) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    // The unsigned cast keeps bytes above 0x7F from sign-extending over earlier ones; "ab" gives
    // 0x6162000000000000.
    v = (v << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  }
  return v;
}

}  // namespace vemra::engine
