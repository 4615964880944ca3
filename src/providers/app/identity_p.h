// Folding the records of one application found by several sources into one record.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/search_result.h"

namespace vemra::discovery {

struct MergeCounts {
  std::uint64_t identity_merges = 0;
  std::uint64_t launch_entries_removed = 0;
};

// Records with byte-equal identities become one, the best source canonical; aliases, sources
// and launch entries are united and put in normal form; the result is in title order.
MergeCounts merge_by_identity(std::vector<SearchResult>& records);
void merge_record_fields(SearchResult& target, const SearchResult& donor);
void append_launch_entries(SearchResult& record, std::vector<LaunchEntry>&& entries);

}  // namespace vemra::discovery
