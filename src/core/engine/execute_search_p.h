// Helpers of the search (QueryEngine::execute_search): candidates from the providers,
// matched, keyed, boosted and ordered.
#pragma once

#include <string>

#include "core/engine/query_engine.h"

namespace vemra::engine {

// The id suffix of a row made for one launch entry: 16 lower-case hex digits of its hash.
std::string launch_entry_hash_hex(const LaunchEntry& entry);

}  // namespace vemra::engine
