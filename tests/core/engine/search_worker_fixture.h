// Pieces shared by the worker and refresh tests: a plain record and the merge of a discovery
// stand-in (every source's records, in source order).
#pragma once

#include <string>
#include <vector>

#include "core/engine/search_worker.h"

namespace vemra::engine::test_fixture {

inline SearchResult record(std::string id) {
  SearchResult r;
  r.id = std::move(id);
  r.title = r.id;
  return r;
}

class ConcatenatingDiscovery : public AppDiscovery {
 public:
  void rebuild_source_lookup(const AppIndexState&) override {}
  std::vector<SearchResult> merge_app_sources(const SourceRecords& sources) override {
    std::vector<SearchResult> all;
    for (const auto& [source, list] : sources) all.insert(all.end(), list.begin(), list.end());
    return all;
  }
};

}  // namespace vemra::engine::test_fixture
