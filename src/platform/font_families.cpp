#include "platform/font_families.h"

#include <algorithm>
#include <utility>

#include "utils/text.h"
#include "utils/unicode.h"

namespace vemra::platform {

std::vector<std::string> sorted_font_families(const std::vector<std::string>& face_families) {
  std::vector<std::pair<std::string, std::string>> keyed;  // (lower-case key, name)
  keyed.reserve(face_families.size());
  for (const std::string& family : face_families) {
    const std::string_view name = trim_ascii_space(family);
    if (name.empty()) continue;
    keyed.emplace_back(unicode_lower(name), std::string(name));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (auto& entry : keyed) {
    if (!out.empty() && equals_ignore_ascii_case(out.back(), entry.second)) continue;
    out.push_back(std::move(entry.second));
  }
  return out;
}

}  // namespace vemra::platform
