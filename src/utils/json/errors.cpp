/*
 * Builds JSON reading error texts by joining fixed wording with the value, key or name at fault. A
 * caller first turns what it met into a short phrase with one of the found functions, then passes
 * that phrase and an expectation text to the type or value error, and both of these join them
 * through one helper. No state is kept, and the views passed in are read only during the call.
 */
#include "utils/json/errors.h"

#include <limits>

#include "utils/json/writer.h"
#include "utils/utf8.h"

namespace vemra::json {

std::string found_null() { return "null"; }

std::string found_bool(bool b) { return b ? "boolean `true`" : "boolean `false`"; }

std::string found_unsigned(uint64_t n) { return "integer `" + std::to_string(n) + "`"; }

std::string found_signed(int64_t n) { return "integer `" + std::to_string(n) + "`"; }

std::string found_float(double f) { return "floating point `" + float_error_text(f) + "`"; }

std::string found_string(std::string_view s) {
  std::string out = "string ";
  append_debug_quoted(out, s);
  return out;
}

namespace {

std::string found_expected(std::string_view head, std::string_view found, std::string_view expected) {
  std::string out(head);
  out += found;
  out += ", expected ";
  out += expected;
  return out;
}

// The head must already end with the opening backquote, because only the closing one is added
// here.
std::string backquoted(std::string_view head, std::string_view key) {
  std::string out(head);
  out += key;
  out += "`";
  return out;
}

}  // namespace

std::string type_error_text(std::string_view found, std::string_view expected) {
  return found_expected("invalid type: ", found, expected);
}

std::string value_error_text(std::string_view found, std::string_view expected) {
  return found_expected("invalid value: ", found, expected);
}

std::string length_error_text(uint64_t n, std::string_view expected) {
  std::string out = "invalid length " + std::to_string(n) + ", expected ";
  out += expected;
  return out;
}

std::string missing_field_text(std::string_view key) { return backquoted("missing field `", key); }

std::string duplicate_field_text(std::string_view key) { return backquoted("duplicate field `", key); }

std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> names) {
  std::string out = "unknown variant `";
  out += name;
  out += "`, ";
  // An empty list returns early, since the word "expected" would have nothing to follow it.
  if (names.empty()) {
    out += "there are no variants";
    return out;
  }
  out += "expected ";
  if (names.size() == 1) {
    out += "`" + std::string(names[0]) + "`";
  } else if (names.size() == 2) {
    out += "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  } else {
    out += "one of ";
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ", ";
      out += "`" + std::string(names[i]) + "`";
    }
  }
  return out;
}

// NaN and the infinities have no digits to print, so they are named before the shortest form is
// built.
std::string float_error_text(double f) {
  std::string out;
  // NaN is the one value that compares unequal to itself.
  if (f != f) return "NaN";
  if (f == std::numeric_limits<double>::infinity()) return "inf";
  if (f == -std::numeric_limits<double>::infinity()) return "-inf";
  detail::append_shortest(out, f, -4);
  return out;
}

}  // namespace vemra::json
