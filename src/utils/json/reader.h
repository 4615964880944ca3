// Streaming JSON readers: one pass over a whole document held in memory.
//
// `TextReader` reads text the caller already knows to be UTF-8; `BytesReader` reads raw bytes
// and checks every text it keeps (compared keys, returned strings) for valid UTF-8. That check
// is the only difference between the two; both are one template.
//
// Error positions: every error ends with " at line L column C", where C is the byte, counted
// from 1 in its line, that the reader had last taken or looked at (0 when that byte is the line
// feed ending the line before). Rules where the place is ours to choose:
// - end of input inside a number ("-", "1.", "1e+") is "EOF while parsing a value" at the last
//   byte of the input;
// - an array or object where a scalar was due is reported at its opening bracket;
// - data errors (type, value, length, missing and duplicate fields, unknown variants) point at
//   the last byte of what was read: a value's last byte, a key's closing quote, the closing
//   bracket of a record.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "utils/json/errors.h"
#include "utils/json/value.h"
#include "utils/result.h"

namespace vemra::json {

// A number as read: unsigned for integers from 0 up, signed for negative integers, else float.
struct Number {
  enum class Kind : uint8_t { U64, I64, F64 };
  Kind kind = Kind::U64;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0;
};

// Line and column of the byte before `count` bytes of `input` (see the rule above).
std::string position_suffix(std::string_view input, size_t count);

template <bool kCheckUtf8>
class StreamReader {
 public:
  static constexpr bool kChecksUtf8 = kCheckUtf8;
  static constexpr uint8_t kNestingBudget = 128;

  explicit StreamReader(std::string_view input) : in_(input) {}
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  // ---- cursor ----
  // Skips blanks and returns the next byte without taking it; -1 at end of input.
  int peek() {
    while (pos_ < in_.size()) {
      const unsigned char c = static_cast<unsigned char>(in_[pos_]);
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++pos_;
    }
    return -1;
  }
  // Takes the byte that peek() returned.
  void advance() { ++pos_; }
  size_t offset() const { return pos_; }
  std::string_view input() const { return in_; }

  // ---- errors (all carry the position suffix) ----
  // At the last byte taken.
  Error error(std::string_view message) const;
  // At the byte peek() returned (the last byte at end of input).
  Error error_at_peek(std::string_view message) const;
  // The type error for whatever value starts at the cursor; scalars are read to describe them
  // ("integer `5`", "string \"x\""), an array or object is reported at its bracket.
  Error invalid_type(std::string_view expected);

  // ---- scalars (blanks before the value are skipped) ----
  // A JSON string; `out` points into the input when the text has no escapes, else into the
  // reader's scratch buffer, valid until the next string is read. Any other value is the
  // type error `expected`.
  Status read_string(std::string_view& out, std::string_view expected = kExpectString);
  // A number; fails with the type error `expected` when the value is no number.
  Status read_number(Number& out, std::string_view expected);
  // The literal null; fails with the type error `expected` for any other value.
  Status read_null(std::string_view expected);
  // true or false; fails with the type error "a boolean" otherwise.
  Status read_bool(bool& out);
  // True (and the null taken) when the value is the literal null, that is, starts with "n".
  Result<bool> try_null();

  // Skips one well-formed value of any depth without building anything and without using the
  // nesting budget. Texts are checked for escapes and control characters, not for UTF-8.
  Status skip_value();
  // Whole value into a tree (objects sorted, later key wins) or a buffered tree (input order).
  Status read_value(Value& out);
  Status read_buffered(Buffered& out);

  // ---- arrays and objects ----
  // At '[' or '{' (peeked): takes one unit of the nesting budget and the bracket.
  Status begin_nested();
  // The matching closing bracket (peeked) is taken and the unit given back.
  void end_nested() {
    ++pos_;
    ++budget_;
  }
  // Next array element: `has` false at ']' (not taken). `first` is true before the first call.
  Status next_element(bool& first, bool& has);
  // Next object key: `has` false at '}' (not taken); the key is decoded as read_string does.
  Status next_key(bool& first, bool& has, std::string_view& key);
  // The ":" after a key (blanks around it allowed).
  Status expect_colon();
  // After the last field of a positional record or pair: ']' closes it; a surplus element is
  // "trailing characters", a "," before "]" "trailing comma".
  Status end_positional();

  // After the top-level value: only blanks may remain.
  Status finish();

  // Nesting budget left (128 at the start of a document).
  uint8_t budget() const { return budget_; }

 private:
  Status scan_string(std::string_view& out, bool keep);
  Status parse_escape(bool keep);
  Status parse_hex4(uint16_t& out);
  Status parse_number_raw(Number& out);
  Status skip_number();
  Status expect_ident(const char* rest);
  template <class Node>
  Status read_tree(Node& out);

  std::string_view in_;
  size_t pos_ = 0;
  uint8_t budget_ = kNestingBudget;
  std::string scratch_;
};

using TextReader = StreamReader<false>;
using BytesReader = StreamReader<true>;

extern template class StreamReader<false>;
extern template class StreamReader<true>;

// True when `s` is valid UTF-8.
bool is_valid_utf8(std::string_view s);
// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, uint32_t cp);

}  // namespace vemra::json
