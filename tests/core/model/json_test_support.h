// Helpers of the model's JSON tests: the outcome of a read as one comparable text.
#pragma once

#include <regex>
#include <string>
#include <string_view>

#include "core/model/model_json.h"

namespace vemra::test {

// The message without its " at line L column C" suffix.
inline std::string without_position(const std::string& message) {
  static const std::regex suffix(" at line [0-9]+ column [0-9]+$");
  return std::regex_replace(message, suffix, "");
}

// What reading `doc` as a T gives: the compact text of the value read back, or the error
// message without its position.
template <class T>
std::string text_outcome(std::string_view doc) {
  auto r = json::read_text<T>(doc);
  if (!r.ok()) return without_position(r.error().message());
  auto written = json::to_compact(*r);
  return written.ok() ? *written : "write failed: " + written.error().message();
}

template <class T>
std::string bytes_outcome(std::string_view doc) {
  auto r = json::read_bytes<T>(doc);
  if (!r.ok()) return without_position(r.error().message());
  auto written = json::to_compact(*r);
  return written.ok() ? *written : "write failed: " + written.error().message();
}

template <class T>
std::string pretty(const T& value) {
  auto written = json::to_pretty(value);
  return written.ok() ? *written : "write failed: " + written.error().message();
}

}  // namespace vemra::test
