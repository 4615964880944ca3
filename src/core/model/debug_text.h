// Developer texts for the search and discovery traces. They only reach the error stream, but
// they must stay the same from run to run: row ids are derived from some of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/utf8.h"

namespace vemra {

inline constexpr std::string_view kDebugAbsent = "None";

// The developer forms of integers and texts; records add their own overloads of debug_append.
inline void debug_append(std::string& out, std::string_view text) { append_debug_quoted(out, text); }
inline void debug_append(std::string& out, const std::string& text) { append_debug_quoted(out, text); }
void debug_append(std::string& out, unsigned long long value);
void debug_append(std::string& out, long long value);
inline void debug_append(std::string& out, unsigned long value) { debug_append(out, static_cast<unsigned long long>(value)); }
inline void debug_append(std::string& out, unsigned value) { debug_append(out, static_cast<unsigned long long>(value)); }
inline void debug_append(std::string& out, long value) { debug_append(out, static_cast<long long>(value)); }
inline void debug_append(std::string& out, int value) { debug_append(out, static_cast<long long>(value)); }
inline void debug_append(std::string& out, bool value) { out += value ? "true" : "false"; }

// "(first, second)"
template <class A, class B>
void debug_append(std::string& out, const std::pair<A, B>& pair) {
  out += '(';
  debug_append(out, pair.first);
  out += ", ";
  debug_append(out, pair.second);
  out += ')';
}

// "None", or "Some(<value>)"
template <class T>
void debug_append(std::string& out, const std::optional<T>& value) {
  if (!value) {
    out += kDebugAbsent;
    return;
  }
  out += "Some(";
  debug_append(out, *value);
  out += ')';
}

// "[a, b]"; the empty list "[]".
template <class T>
void debug_format_list(std::string& out, const std::vector<T>& list) {
  out += '[';
  bool first = true;
  for (const T& item : list) {
    if (!first) out += ", ";
    first = false;
    debug_append(out, item);
  }
  out += ']';
}

template <class T>
void debug_append(std::string& out, const std::vector<T>& list) {
  debug_format_list(out, list);
}

template <class T>
std::string debug_text(const T& value) {
  std::string out;
  debug_append(out, value);
  return out;
}

}  // namespace vemra
