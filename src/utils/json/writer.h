// JSON writers. All three share one call sequence, so a record's writer is written once:
//   begin_object(); key("a"); u64_value(1); key("b"); begin_array(); string_value("x");
//   end_array(); end_object();
// Separators are inserted by the writer: array elements need no call of their own.
//
// CompactWriter: no blank and no line break anywhere.
// PrettyWriter:  each member or element on its own line, indented two blanks per depth;
//                empty arrays and objects as "[]" and "{}".
// ValueWriter:   builds a `Value` (objects sorted by key, like any Value).
// None of them adds a final line break.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/json/value.h"

namespace vemra::json {

// Appends `s` as a JSON string: quote, backslash and the control bytes escaped (\b \t \n \f
// \r, others as \u00XX in lower-case hex); everything else, the slash and non-ASCII included,
// unchanged.
void append_escaped_string(std::string& out, std::string_view s);
// Appends a double in its shortest round-trip form: "720.0", "0.00001", "1e-7", "1e16".
// Non-finite values have no JSON form and are written as null.
void append_double(std::string& out, double d);

namespace detail {
// Shortest round-trip digits; plain notation for decimal exponents from `min_plain_exponent`
// up to 15, whole numbers with ".0", exponent notation ("1e-7", "1.5e300") outside.
void append_shortest(std::string& out, double d, int min_plain_exponent);
}  // namespace detail

class CompactWriter {
 public:
  explicit CompactWriter(std::string& out) : out_(out) {}

  void null_value() { sep(); out_.append("null"); }
  void bool_value(bool b) { sep(); out_.append(b ? "true" : "false"); }
  void u64_value(uint64_t n);
  void i64_value(int64_t n);
  void f64_value(double d) { sep(); append_double(out_, d); }
  void string_value(std::string_view s) { sep(); append_escaped_string(out_, s); }

  void begin_object() { sep(); out_.push_back('{'); need_comma_ = false; }
  void key(std::string_view k) {
    if (need_comma_) out_.push_back(',');
    append_escaped_string(out_, k);
    out_.push_back(':');
    need_comma_ = false;
  }
  void end_object() { out_.push_back('}'); need_comma_ = true; }
  void begin_array() { sep(); out_.push_back('['); need_comma_ = false; }
  void end_array() { out_.push_back(']'); need_comma_ = true; }

  std::string& buffer() { return out_; }

 private:
  void sep() {
    if (need_comma_) out_.push_back(',');
    need_comma_ = true;
  }
  std::string& out_;
  bool need_comma_ = false;
};

class PrettyWriter {
 public:
  // `depth` lets a caller continue inside a document it is writing itself.
  explicit PrettyWriter(std::string& out, int depth = 0) : out_(out), depth_(depth) {}

  void null_value() { sep(); out_.append("null"); }
  void bool_value(bool b) { sep(); out_.append(b ? "true" : "false"); }
  void u64_value(uint64_t n);
  void i64_value(int64_t n);
  void f64_value(double d) { sep(); append_double(out_, d); }
  void string_value(std::string_view s) { sep(); append_escaped_string(out_, s); }

  void begin_object() { open('{'); }
  void key(std::string_view k);
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  int depth() const { return depth_; }
  std::string& buffer() { return out_; }

 private:
  void sep();
  void open(char bracket);
  void close(char bracket);
  void indent(int depth);

  std::string& out_;
  int depth_ = 0;
  bool has_member_ = false;  // of the innermost open array or object
  bool after_key_ = true;    // a value is due where the writer starts
};

class ValueWriter {
 public:
  ValueWriter() = default;

  void null_value() { put(Value()); }
  void bool_value(bool b) { put(Value(b)); }
  void u64_value(uint64_t n) { put(Value(n)); }
  void i64_value(int64_t n) { put(Value(n)); }
  void f64_value(double d) { put(Value(d)); }
  void string_value(std::string_view s) { put(Value(std::string(s))); }

  void begin_object() { stack_.push_back({Value(Object()), {}}); }
  void key(std::string_view k) { stack_.back().key.assign(k); }
  void end_object() { close(); }
  void begin_array() { stack_.push_back({Value(Array()), {}}); }
  void end_array() { close(); }

  // The finished value (null when nothing was written).
  Value take() { return std::move(result_); }

 private:
  struct Frame {
    Value container;
    std::string key;
  };
  void put(Value v);
  void close();

  std::vector<Frame> stack_;
  Value result_;
};

// Writes a JSON value as held: objects in ascending key order (Value) or in their own order
// (Buffered).
void write_value(CompactWriter& w, const Value& v);
void write_value(PrettyWriter& w, const Value& v);
void write_value(ValueWriter& w, const Value& v);

// Whole-value helpers.
std::string value_to_compact(const Value& v);
std::string value_to_pretty(const Value& v);

}  // namespace vemra::json
