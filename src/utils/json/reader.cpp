/*
 * Reads strict JSON from a view in memory by moving one cursor, pos_, forward through the input. A
 * method peeks at the next byte, chooses by it, and consumes what it accepts; containers are
 * walked by begin_nested, then next_element or next_key until nothing is left, then end_nested.
 * Strings come back as views, either into the input or into the shared scratch_ buffer, so a
 * caller copies a text before reading another. Errors turn the cursor into a line and column only
 * when they are built, which keeps normal reading free of line counting.
 */
#include "utils/json/reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "utils/text.h"

namespace vemra::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Picks one to four bytes by the size of the code point: 0xE9 gives C3 A9, and 0x20AC gives E2 82
// AC. Nothing is checked here, so callers must pass no surrogate and nothing above 0x10FFFF.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// True when some byte of the word is a quote, a backslash or below 0x20. False positives are
// harmless: the caller then looks byte by byte.
inline bool has_string_special(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  // The multiplication repeats the character in all eight bytes, so the XOR turns each matching
  // byte into zero.
  const uint64_t q = w ^ (kOnes * '"');
  const uint64_t b = w ^ (kOnes * '\\');
  // Subtracting one from a zero byte borrows and sets its high bit, while masking with the
  // complement drops bytes whose high bit was set already.
  const uint64_t zero_q = (q - kOnes) & ~q;
  const uint64_t zero_b = (b - kOnes) & ~b;
  // The same borrow finds bytes below 0x20. Bytes from 0x80 up are masked out, so non-ASCII text
  // stays on the fast path.
  const uint64_t ctrl = (w - kOnes * 0x20) & ~w;
  return ((zero_q | zero_b | ctrl) & kHigh) != 0;
}

Status fail(Error e) { return Status(std::move(e)); }

}  // namespace

std::string position_suffix(std::string_view input, size_t count) {
  if (count > input.size()) count = input.size();
  size_t line = 1;
  size_t line_start = 0;
  const char* p = input.data();
  size_t i = 0;
  while (i < count) {
    const void* nl = std::memchr(p + i, '\n', count - i);
    if (nl == nullptr) break;
    i = static_cast<size_t>(static_cast<const char*>(nl) - p) + 1;
    ++line;
    line_start = i;
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(count - line_start);
}

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes are passed over at once. The copy through memcpy allows any alignment.
    if (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    // C0 and C1 could only begin overlong two-byte forms, so the range starts at C2.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // The lead byte alone does not rule out every bad form: E0 80 80 is overlong, ED A0 80 decodes
    // to the surrogate D800, and F4 90 80 80 decodes to 0x110000, past the last code point.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

// Reports the last consumed byte, so callers move the cursor over the offending byte first.
template <bool kCheckUtf8>
Error StreamReader<kCheckUtf8>::error(std::string_view message) const {
  std::string text(message);
  text += position_suffix(in_, pos_);
  return Error(std::move(text));
}

// Reports the byte under the cursor without consuming it, hence the extra one. At the end of input
// there is no such byte and the full length is used.
template <bool kCheckUtf8>
Error StreamReader<kCheckUtf8>::error_at_peek(std::string_view message) const {
  std::string text(message);
  text += position_suffix(in_, pos_ < in_.size() ? pos_ + 1 : in_.size());
  return Error(std::move(text));
}

// Reads a scalar to its end so that the message can show it: asking for a boolean at 12 gives
// "invalid type: integer `12`, expected a boolean" at column 2. A malformed scalar yields its own
// syntax error instead. Lists and maps are named at their opening bracket and not entered.
template <bool kCheckUtf8>
Error StreamReader<kCheckUtf8>::invalid_type(std::string_view expected) {
  const int c = peek();
  Status s;
  switch (c) {
    case -1:
      return error_at_peek(kEofValue);
    case 'n':
      ++pos_;
      s = expect_ident("ull");
      if (!s.ok()) return std::move(s).error();
      return error(type_error_text(found_null(), expected));
    case 't':
    case 'f':
      ++pos_;
      s = expect_ident(c == 't' ? "rue" : "alse");
      if (!s.ok()) return std::move(s).error();
      return error(type_error_text(found_bool(c == 't'), expected));
    case '"': {
      ++pos_;
      std::string_view text;
      s = scan_string(text, true);
      if (!s.ok()) return std::move(s).error();
      return error(type_error_text(found_string(text), expected));
    }
    case '[':
      return error_at_peek(type_error_text(found_sequence(), expected));
    case '{':
      return error_at_peek(type_error_text(found_map(), expected));
    default:
      break;
  }
  if (c == '-' || is_digit(static_cast<char>(c))) {
    Number n;
    s = parse_number_raw(n);
    if (!s.ok()) return std::move(s).error();
    switch (n.kind) {
      case Number::Kind::U64: return error(type_error_text(found_unsigned(n.u), expected));
      case Number::Kind::I64: return error(type_error_text(found_signed(n.i), expected));
      case Number::Kind::F64: return error(type_error_text(found_float(n.f), expected));
    }
  }
  return error_at_peek(kExpectedValue);
}

// The caller has consumed the first letter and passes the rest. A wrong byte is consumed before
// the error, so the column points at it. What follows the word is not examined: with "nulls" the
// last letter is left for the next call to reject.
template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::expect_ident(const char* rest) {
  for (; *rest != '\0'; ++rest) {
    if (pos_ >= in_.size()) return fail(error(kEofValue));
    if (in_[pos_++] != *rest) return fail(error(kExpectedIdent));
  }
  return {};
}

template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::read_string(std::string_view& out, std::string_view expected) {
  if (peek() != '"') return fail(invalid_type(expected));
  ++pos_;
  return scan_string(out, true);
}

// Starts just after the opening quote and ends just after the closing one. With keep false the
// escapes are checked but not decoded, and out must not be used as the text. A view into scratch_
// holds only until the next string with an escape is read.
template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::scan_string(std::string_view& out, bool keep) {
  const char* p = in_.data();
  const size_t n = in_.size();
  const size_t start = pos_;
  bool escaped = false;
  uint64_t seen_bits = 0;  // high bits seen in raw bytes: a pure ASCII text needs no UTF-8 check
  for (;;) {
    size_t i = pos_;
    // The word loop stops at the start of a word holding a special byte; the byte loop below then
    // finds the exact place and also covers the last bytes that do not fill a word.
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (has_string_special(w)) break;
      seen_bits |= w;
      i += 8;
    }
    while (i < n) {
      const unsigned char c = static_cast<unsigned char>(p[i]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      seen_bits |= c;
      ++i;
    }
    if (i >= n) {
      pos_ = n;
      return fail(error(kEofString));
    }
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '"') {
      if (escaped) {
        // pos_ marks the start of the raw run not yet copied. For ab\ncd the run ab was copied at
        // the backslash, the escape added a newline, and cd is added here.
        scratch_.append(p + pos_, i - pos_);
        out = scratch_;
      } else {
        // Without an escape the text is a slice of the input and nothing is copied.
        out = in_.substr(start, i - start);
      }
      pos_ = i + 1;
      if constexpr (kCheckUtf8) {
        // Checked after escapes are decoded; reported at the closing quote.
        // Decoded escapes are always valid, so only raw bytes above 0x7F need the check.
        if (keep && (seen_bits & 0x8080808080808080ull) != 0 && !is_valid_utf8(out)) {
          return fail(error(kInvalidUnicode));
        }
      }
      return {};
    }
    if (c == '\\') {
      if (keep) {
        // The buffer is cleared at the first escape only; clearing at each one would lose the text
        // decoded so far.
        if (!escaped) {
          scratch_.clear();
          escaped = true;
        }
        scratch_.append(p + pos_, i - pos_);
      }
      pos_ = i + 1;
      VEMRA_TRY(parse_escape(keep));
      continue;
    }
    pos_ = i + 1;
    return fail(error(kControlCharacter));
  }
}

// With fewer than four bytes left the input counts as ended, whatever those bytes are. Each digit
// shifts the value by four bits, so 00e9 becomes 0xE9.
template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::parse_hex4(uint16_t& out) {
  if (pos_ + 4 > in_.size()) {
    pos_ = in_.size();
    return fail(error(kEofString));
  }
  uint16_t v = 0;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_digit_value(in_[pos_++]);
    if (h < 0) return fail(error(kInvalidEscape));
    v = static_cast<uint16_t>((v << 4) | h);
  }
  out = v;
  return {};
}

template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::parse_escape(bool keep) {
  if (pos_ >= in_.size()) return fail(error(kEofString));
  const char c = in_[pos_++];
  char decoded;
  switch (c) {
    case '"': decoded = '"'; break;
    case '\\': decoded = '\\'; break;
    case '/': decoded = '/'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    case 'u': {
      uint16_t u;
      VEMRA_TRY(parse_hex4(u));
      // A skipped text is only checked for well-formed escapes.
      if (!keep) return {};
      // A trailing surrogate may not come first; it gets the same message as a missing partner.
      if (u >= 0xDC00 && u <= 0xDFFF) return fail(error(kLoneSurrogate));
      if (u < 0xD800 || u > 0xDBFF) {
        append_utf8(scratch_, u);
        return {};
      }
      for (const char want : {'\\', 'u'}) {
        if (pos_ >= in_.size()) return fail(error(kEofString));
        if (in_[pos_++] != want) return fail(error(kUnexpectedEndOfHexEscape));
      }
      uint16_t low;
      VEMRA_TRY(parse_hex4(low));
      if (low < 0xDC00 || low > 0xDFFF) return fail(error(kLoneSurrogate));
      // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      append_utf8(scratch_, 0x10000u + ((static_cast<uint32_t>(u) - 0xD800u) << 10) + (low - 0xDC00u));
      return {};
    }
    default:
      return fail(error(kInvalidEscape));
  }
  if (keep) scratch_.push_back(decoded);
  return {};
}

// Checks the grammar without computing a value. The caller must have peeked a minus sign or a
// digit, so the first access is within the input. It stops at the first byte that cannot continue
// the number and leaves that byte unjudged.
template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::skip_number() {
  const char* p = in_.data();
  const size_t n = in_.size();
  if (p[pos_] == '-') ++pos_;
  // End of input inside a number is the end of a value that has not been completed.
  if (pos_ >= n) return fail(error(kEofValue));
  if (p[pos_] == '0') {
    ++pos_;
    // A zero must stand alone before the point or exponent, so 01 is refused at the 1.
    if (pos_ < n && is_digit(p[pos_])) return fail(error_at_peek(kInvalidNumber));
  } else if (p[pos_] >= '1' && p[pos_] <= '9') {
    while (pos_ < n && is_digit(p[pos_])) ++pos_;
  } else {
    ++pos_;
    return fail(error(kInvalidNumber));
  }
  if (pos_ < n && p[pos_] == '.') {
    ++pos_;
    if (pos_ >= n) return fail(error(kEofValue));
    if (!is_digit(p[pos_])) return fail(error_at_peek(kInvalidNumber));
    while (pos_ < n && is_digit(p[pos_])) ++pos_;
  }
  if (pos_ < n && (p[pos_] == 'e' || p[pos_] == 'E')) {
    ++pos_;
    if (pos_ < n && (p[pos_] == '+' || p[pos_] == '-')) ++pos_;
    if (pos_ >= n) return fail(error(kEofValue));
    if (!is_digit(p[pos_])) {
      ++pos_;
      return fail(error(kInvalidNumber));
    }
    while (pos_ < n && is_digit(p[pos_])) ++pos_;
  }
  return {};
}

// Checks the grammar first, so the passes below can walk from start to end without further tests.
// Whole numbers that fit become U64 or I64; a fraction, an exponent, a negative zero or an integer
// too large for both kinds becomes F64.
template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::parse_number_raw(Number& out) {
  const size_t start = pos_;
  VEMRA_TRY(skip_number());
  const char* p = in_.data();
  const size_t end = pos_;
  const bool negative = p[start] == '-';
  size_t i = start + (negative ? 1 : 0);
  uint64_t mantissa = 0;
  bool overflow = false;
  for (; i < end && is_digit(p[i]); ++i) {
    const uint64_t d = static_cast<uint64_t>(p[i] - '0');
    // Tests before multiplying, as the product itself could wrap. 18446744073709551615 still fits,
    // while the same number ending in 6 sets the flag and is later read as a double.
    if (mantissa > (UINT64_MAX - d) / 10) overflow = true;
    if (!overflow) mantissa = mantissa * 10 + d;
  }
  const bool is_float = i < end;  // a fraction or an exponent follows
  if (!is_float && !overflow) {
    if (!negative) {
      out.kind = Number::Kind::U64;
      out.u = mantissa;
      return {};
    }
    // "-0" is a float.
    if (mantissa != 0 && mantissa <= (uint64_t{1} << 63)) {
      out.kind = Number::Kind::I64;
      // 2^63 has no positive int64_t counterpart to negate, so the minimum is given directly.
      out.i = mantissa == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(mantissa);
      return {};
    }
  }
  double d = 0;
  const auto [ptr, ec] = std::from_chars(p + start, p + end, d);
  (void)ptr;
  // This error code does not say whether the number was too large or too small, so the text is
  // examined again.
  if (ec == std::errc::result_out_of_range || std::isinf(d)) {
    // Out of range both ways: tell overflow from underflow by the decimal magnitude.
    i = start + (negative ? 1 : 0);
    bool seen_nonzero = false;
    long leading = 0;  // digits before the point, or minus the zeros after it
    for (; i < end && is_digit(p[i]); ++i) {
      if (p[i] != '0') seen_nonzero = true;
      if (seen_nonzero) ++leading;
    }
    if (i < end && p[i] == '.') {
      for (++i; i < end && is_digit(p[i]); ++i) {
        // After the first nonzero digit, further fraction digits do not change the magnitude.
        if (seen_nonzero) continue;
        if (p[i] != '0') seen_nonzero = true;
        else --leading;
      }
    }
    long exponent = 0;
    if (i < end && (p[i] == 'e' || p[i] == 'E')) {
      ++i;
      bool exp_negative = false;
      if (p[i] == '+' || p[i] == '-') exp_negative = p[i++] == '-';
      for (; i < end; ++i) {
        // The exponent takes no more digits once it reaches 100000, so it stays at or below 999999
        // and cannot overflow.
        if (exponent < 100000) exponent = exponent * 10 + (p[i] - '0');
      }
      if (exp_negative) exponent = -exponent;
    }
    // For 1e400 the sum is 1 + 400, which is out of range. For 1e-400 it is 1 - 400, so the number
    // is too small and becomes a zero that keeps its sign.
    if (seen_nonzero && leading + exponent > 0) return fail(error(kNumberOutOfRange));
    d = negative ? -0.0 : 0.0;
  }
  out.kind = Number::Kind::F64;
  out.f = d;
  return {};
}

template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::read_number(Number& out, std::string_view expected) {
  const int c = peek();
  if (c != '-' && !(c >= '0' && c <= '9')) return fail(invalid_type(expected));
  return parse_number_raw(out);
}

template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::read_null(std::string_view expected) {
  if (peek() != 'n') return fail(invalid_type(expected));
  ++pos_;
  return expect_ident("ull");
}

// The output is set before the rest of the word is checked, so it means nothing when the call
// fails.
template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::read_bool(bool& out) {
  const int c = peek();
  if (c == 't') {
    ++pos_;
    out = true;
    return expect_ident("rue");
  }
  if (c == 'f') {
    ++pos_;
    out = false;
    return expect_ident("alse");
  }
  return fail(invalid_type(kExpectBool));
}

// False means nothing but the peek has happened and the caller still has a value to read. A word
// that starts with n but is not null is an error, not false.
template <bool kCheckUtf8>
Result<bool> StreamReader<kCheckUtf8>::try_null() {
  if (peek() != 'n') return false;
  ++pos_;
  VEMRA_TRY(expect_ident("ull"));
  return true;
}

// The caller must have peeked the opening bracket. The budget drops before the test, so a budget
// of n permits n - 1 open levels, and the error points at the bracket that goes too deep.
template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::begin_nested() {
  if (--budget_ == 0) return fail(error_at_peek(kRecursionLimit));
  ++pos_;
  return {};
}

// The caller starts with first set to true and must read exactly one value each time has comes
// back true. The closing bracket is not consumed here; it is left for end_nested.
template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::next_element(bool& first, bool& has) {
  const int c = peek();
  if (c == ']') {
    has = false;
    return {};
  }
  if (c == -1) return fail(error_at_peek(kEofList));
  if (first) {
    first = false;
    has = true;
    return {};
  }
  if (c != ',') return fail(error_at_peek(kExpectedListCommaOrEnd));
  ++pos_;
  // Looking past the comma lets [1,] be reported as a trailing comma at column 4 rather than as a
  // missing value.
  const int d = peek();
  if (d == ']') return fail(error_at_peek(kTrailingComma));
  if (d == -1) return fail(error_at_peek(kEofValue));
  has = true;
  return {};
}

// Follows the same protocol as next_element, but also reads the key. The colon is left for
// expect_colon, and the key must be copied before another string is read, since it may lie in
// scratch_.
template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::next_key(bool& first, bool& has, std::string_view& key) {
  int c = peek();
  if (c == '}') {
    has = false;
    return {};
  }
  if (c == -1) return fail(error_at_peek(kEofObject));
  bool after_comma = false;
  if (!first) {
    if (c != ',') return fail(error_at_peek(kExpectedObjectCommaOrEnd));
    ++pos_;
    after_comma = true;
    c = peek();
  }
  first = false;
  if (c == '"') {
    ++pos_;
    has = true;
    return scan_string(key, true);
  }
  if (after_comma && c == '}') return fail(error_at_peek(kTrailingComma));
  if (c == -1) return fail(error_at_peek(kEofValue));
  return fail(error_at_peek(kKeyMustBeString));
}

template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::expect_colon() {
  const int c = peek();
  if (c == ':') {
    ++pos_;
    return {};
  }
  if (c == -1) return fail(error_at_peek(kEofObject));
  return fail(error_at_peek(kExpectedColon));
}

// Closes a list whose expected elements have all been read. Further elements are refused: when two
// are expected, [1,2,3] fails at the 3, column 6.
template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::end_positional() {
  const int c = peek();
  if (c == ']') {
    end_nested();
    return {};
  }
  if (c == -1) return fail(error_at_peek(kEofList));
  if (c == ',') {
    ++pos_;
    if (peek() == ']') return fail(error_at_peek(kTrailingComma));
  }
  return fail(error_at_peek(kTrailingCharacters));
}

template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::finish() {
  if (peek() != -1) return fail(error_at_peek(kTrailingCharacters));
  return {};
}

// Uses a loop and a stack of brackets instead of recursion. For {"a":[1]} the stack grows to {[
// while the key and the 1 are passed, then each closing bracket removes one entry and the empty
// stack ends the call. Skipped strings are not checked for UTF-8.
template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::skip_value() {
  // Open brackets of the skipped value; the nesting budget is not touched, so any depth works.
  std::string open;
  std::string_view ignored;
  for (;;) {
    // A value is due here.
    const int c = peek();
    switch (c) {
      case -1:
        return fail(error_at_peek(kEofValue));
      case 'n':
        ++pos_;
        VEMRA_TRY(expect_ident("ull"));
        break;
      case 't':
        ++pos_;
        VEMRA_TRY(expect_ident("rue"));
        break;
      case 'f':
        ++pos_;
        VEMRA_TRY(expect_ident("alse"));
        break;
      case '"':
        ++pos_;
        VEMRA_TRY(scan_string(ignored, false));
        break;
      case '[': {
        ++pos_;
        open.push_back('[');
        const int d = peek();
        if (d == -1) return fail(error_at_peek(kEofList));
        // A list with content goes back to the outer loop, which reads its first element.
        if (d != ']') continue;
        ++pos_;
        open.pop_back();
        break;
      }
      case '{': {
        ++pos_;
        open.push_back('{');
        const int d = peek();
        if (d == '}') {
          ++pos_;
          open.pop_back();
          break;
        }
        if (d == -1) return fail(error_at_peek(kEofObject));
        if (d != '"') return fail(error_at_peek(kKeyMustBeString));
        ++pos_;
        VEMRA_TRY(scan_string(ignored, false));
        VEMRA_TRY(expect_colon());
        continue;
      }
      default:
        if (c == '-' || is_digit(static_cast<char>(c))) {
          // Only the form is checked, so a number too large for a double passes when skipped.
          VEMRA_TRY(skip_number());
          break;
        }
        return fail(error_at_peek(kExpectedValue));
    }
    // A value is complete: close brackets or move on to the next element or member.
    for (;;) {
      // A scalar at the top level ends here at once.
      if (open.empty()) return {};
      const char top = open.back();
      const int d = peek();
      if (d == (top == '[' ? ']' : '}')) {
        ++pos_;
        open.pop_back();
        continue;
      }
      if (d == -1) return fail(error_at_peek(top == '[' ? kEofList : kEofObject));
      if (d != ',') {
        return fail(error_at_peek(top == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd));
      }
      ++pos_;
      const int e = peek();
      if (e == (top == '[' ? ']' : '}')) return fail(error_at_peek(kTrailingComma));
      if (top == '{') {
        // A list needs no such test, because the outer loop reports the missing value itself.
        if (e == -1) return fail(error_at_peek(kEofValue));
        if (e != '"') return fail(error_at_peek(kKeyMustBeString));
        ++pos_;
        VEMRA_TRY(scan_string(ignored, false));
        VEMRA_TRY(expect_colon());
      }
      // Leaves the inner loop only, as the next element or member value is now due.
      break;
    }
  }
}

// Builds either tree type by recursion, whose depth begin_nested bounds. The output is assigned
// only once the whole value has been read, so a failing container does not store its partial
// content in it.
template <bool kCheckUtf8>
template <class Node>
Status StreamReader<kCheckUtf8>::read_tree(Node& out) {
  const int c = peek();
  switch (c) {
    case -1:
      return fail(error_at_peek(kEofValue));
    case 'n':
      ++pos_;
      VEMRA_TRY(expect_ident("ull"));
      out = Node();
      return {};
    case 't':
      ++pos_;
      VEMRA_TRY(expect_ident("rue"));
      out = Node(true);
      return {};
    case 'f':
      ++pos_;
      VEMRA_TRY(expect_ident("alse"));
      out = Node(false);
      return {};
    case '"': {
      ++pos_;
      std::string_view s;
      VEMRA_TRY(scan_string(s, true));
      out = Node(std::string(s));
      return {};
    }
    case '[': {
      VEMRA_TRY(begin_nested());
      typename Node::Array items;
      bool first = true;
      for (;;) {
        bool has = false;
        VEMRA_TRY(next_element(first, has));
        if (!has) break;
        // The element is read in place. The reference stays valid because the nested call fills
        // its own list and does not grow this one.
        VEMRA_TRY(read_tree(items.emplace_back()));
      }
      end_nested();
      out = Node(std::move(items));
      return {};
    }
    case '{': {
      VEMRA_TRY(begin_nested());
      typename Node::Object members;
      bool first = true;
      for (;;) {
        bool has = false;
        std::string_view key;
        VEMRA_TRY(next_key(first, has, key));
        if (!has) break;
        // The key is copied now because an escaped string inside the value would overwrite
        // scratch_ beneath the view.
        std::string owned(key);
        VEMRA_TRY(expect_colon());
        Node value;
        VEMRA_TRY(read_tree(value));
        members.members().emplace_back(std::move(owned), std::move(value));
      }
      end_nested();
      // Members were appended in input order, repeats included. The node type's own normalize runs
      // once all of them are present, before the object is moved into the node.
      members.normalize();
      out = Node(std::move(members));
      return {};
    }
    default:
      break;
  }
  if (c == '-' || is_digit(static_cast<char>(c))) {
    Number n;
    VEMRA_TRY(parse_number_raw(n));
    switch (n.kind) {
      case Number::Kind::U64: out = Node(n.u); break;
      case Number::Kind::I64: out = Node(n.i); break;
      case Number::Kind::F64: out = Node(n.f); break;
    }
    return {};
  }
  return fail(error_at_peek(kExpectedValue));
}

template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::read_value(Value& out) {
  return read_tree(out);
}

template <bool kCheckUtf8>
Status StreamReader<kCheckUtf8>::read_buffered(Buffered& out) {
  return read_tree(out);
}

// The template bodies live in this source file, so other sources can link only against the two
// forms instantiated here. The false form omits the UTF-8 check and needs input already known to
// be UTF-8.
template class StreamReader<false>;
template class StreamReader<true>;

}  // namespace vemra::json
