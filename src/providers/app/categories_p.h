// Categories of records that came without one, from what they launch.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "core/model/search_result.h"

namespace vemra::discovery {

struct TargetClass {
  bool web_link = false;
  ResultCategory category = ResultCategory::Other;
  friend bool operator==(const TargetClass&, const TargetClass&) = default;
};

TargetClass classify_launch_target(const Path& target);
// Only records of category Unclassified change; a website without icon gets its handler's icon.
void infer_record_categories(std::vector<SearchResult>& records);

}  // namespace vemra::discovery
