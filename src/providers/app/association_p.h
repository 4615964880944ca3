// The final index: all sources' records in one list, shortcuts folded into the installed
// applications they launch, merged by identity, categorised and ordered.
#pragma once

#include <map>
#include <vector>

#include "core/model/search_result.h"

namespace vemra::discovery {

using SourceRecords = std::map<DiscoverySource, std::vector<SearchResult>>;

std::vector<SearchResult> merge_app_sources(const SourceRecords& sources);
// By (source rank, lower-case title, identity, location), stable.
void sort_app_records(std::vector<SearchResult>& records);

}  // namespace vemra::discovery
