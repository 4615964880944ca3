// A seeded, repeatable application index for benchmarks: English, accented and CJK titles,
// aliases and keywords, a few of them shared by many records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/search_result.h"

namespace vemra::bench {

std::vector<SearchResult> generate_index(std::size_t count, std::uint32_t seed = 42);

// The keystrokes measured, in typing order.
const std::vector<std::string>& keystroke_queries();

}  // namespace vemra::bench
