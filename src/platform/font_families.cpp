#include "platform/font_families.h"

#include <algorithm>
#include <utility>

namespace vemra::platform {

namespace {

std::string_view trim(std::string_view s) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> sorted_font_families(const std::vector<std::string>& face_families,
                                              const LowerCaseFn& lower) {
  std::vector<std::pair<std::string, std::string>> keyed;  // (lower-case key, name)
  keyed.reserve(face_families.size());
  for (const std::string& family : face_families) {
    const std::string_view name = trim(family);
    if (name.empty()) continue;
    keyed.emplace_back(lower(name), std::string(name));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (auto& entry : keyed) {
    if (!out.empty() && equal_ignoring_ascii_case(out.back(), entry.second)) continue;
    out.push_back(std::move(entry.second));
  }
  return out;
}

}  // namespace vemra::platform
