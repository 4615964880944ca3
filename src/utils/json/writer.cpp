#include "utils/json/writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vemra::json {

namespace {

// 0: written as is; 1: needs an escape.
constexpr auto kNeedsEscape = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<size_t>(c)] = 1;
  t['"'] = 1;
  t['\\'] = 1;
  return t;
}();

template <class I>
void append_integer(std::string& out, I n) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;
  out.append(buf, end);
}

template <class W>
void write_value_impl(W& w, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: w.null_value(); break;
    case Value::Kind::Bool: w.bool_value(v.as_bool()); break;
    case Value::Kind::U64: w.u64_value(v.as_u64()); break;
    case Value::Kind::I64: w.i64_value(v.as_i64()); break;
    case Value::Kind::F64: w.f64_value(v.as_f64()); break;
    case Value::Kind::String: w.string_value(v.as_string()); break;
    case Value::Kind::Array:
      w.begin_array();
      for (const Value& e : v.as_array()) write_value_impl(w, e);
      w.end_array();
      break;
    case Value::Kind::Object:
      w.begin_object();
      for (const auto& [key, member] : v.as_object()) {
        w.key(key);
        write_value_impl(w, member);
      }
      w.end_object();
      break;
  }
}

}  // namespace

void append_escaped_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const char* p = s.data();
  const size_t n = s.size();
  size_t run = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (kNeedsEscape[c] == 0) continue;
    out.append(p + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, 6);
      }
    }
  }
  out.append(p + run, n - run);
  out.push_back('"');
}

void detail::append_shortest(std::string& out, double d, int min_plain_exponent) {
  char buf[40];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  (void)ec;
  // buf holds "[-]D[.DDD]e[+-]XX".
  const char* p = buf;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  std::string digits;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits.push_back(*p);
  }
  int exponent = 0;
  std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, end, exponent);
  if (exponent >= 16 || exponent < min_plain_exponent) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.append(std::to_string(exponent));
    return;
  }
  if (exponent >= 0) {
    const size_t int_len = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= int_len) {
      out.append(digits);
      out.append(int_len - digits.size(), '0');
      out.append(".0");
    } else {
      out.append(digits, 0, int_len);
      out.push_back('.');
      out.append(digits, int_len);
    }
    return;
  }
  out.append("0.");
  out.append(static_cast<size_t>(-exponent - 1), '0');
  out.append(digits);
}

void append_double(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out.append("null");
    return;
  }
  // Plain notation while the first significant digit is within five places after the point.
  detail::append_shortest(out, d, -5);
}

void CompactWriter::u64_value(uint64_t n) {
  sep();
  append_integer(out_, n);
}

void CompactWriter::i64_value(int64_t n) {
  sep();
  append_integer(out_, n);
}

void PrettyWriter::u64_value(uint64_t n) {
  sep();
  append_integer(out_, n);
}

void PrettyWriter::i64_value(int64_t n) {
  sep();
  append_integer(out_, n);
}

void PrettyWriter::indent(int depth) {
  out_.append(static_cast<size_t>(depth) * 2, ' ');
}

void PrettyWriter::sep() {
  if (after_key_) {
    after_key_ = false;
  } else if (depth_ > 0) {
    if (has_member_) out_.push_back(',');
    out_.push_back('\n');
    indent(depth_);
  }
  has_member_ = true;
}

void PrettyWriter::key(std::string_view k) {
  if (has_member_) out_.push_back(',');
  out_.push_back('\n');
  indent(depth_);
  append_escaped_string(out_, k);
  out_.append(": ");
  has_member_ = true;
  after_key_ = true;
}

void PrettyWriter::open(char bracket) {
  sep();
  out_.push_back(bracket);
  ++depth_;
  has_member_ = false;
}

void PrettyWriter::close(char bracket) {
  --depth_;
  if (has_member_) {
    out_.push_back('\n');
    indent(depth_);
  }
  out_.push_back(bracket);
  has_member_ = true;
}

void ValueWriter::put(Value v) {
  if (stack_.empty()) {
    result_ = std::move(v);
    return;
  }
  Frame& top = stack_.back();
  if (top.container.is_array()) {
    top.container.as_array().push_back(std::move(v));
  } else {
    top.container.as_object().set(std::move(top.key), std::move(v));
    top.key.clear();
  }
}

void ValueWriter::close() {
  Value done = std::move(stack_.back().container);
  stack_.pop_back();
  put(std::move(done));
}

void write_value(CompactWriter& w, const Value& v) { write_value_impl(w, v); }
void write_value(PrettyWriter& w, const Value& v) { write_value_impl(w, v); }
void write_value(ValueWriter& w, const Value& v) { write_value_impl(w, v); }

std::string value_to_compact(const Value& v) {
  std::string out;
  CompactWriter w(out);
  write_value(w, v);
  return out;
}

std::string value_to_pretty(const Value& v) {
  std::string out;
  PrettyWriter w(out);
  write_value(w, v);
  return out;
}

}  // namespace vemra::json
