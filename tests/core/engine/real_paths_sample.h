// The checked-in sample of real file paths (real_paths_sample.inc), one path an entry.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::engine {

inline std::vector<std::string> real_paths_sample() {
  static const char* const kSample =
#include "real_paths_sample.inc"
      ;
  std::vector<std::string> paths;
  const std::string_view sample(kSample);
  for (std::size_t start = 0, end = 0; start < sample.size(); start = end + 1) {
    end = std::min(sample.find('\n', start), sample.size());
    if (end > start) paths.emplace_back(sample.substr(start, end - start));
  }
  return paths;
}

}  // namespace vemra::engine
