// Installed-items discovery as the search worker reaches it: the worker keeps its own index
// state and hands it over for each scan; the scans, fingerprints and merge are this folder's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/engine/search_worker.h"

namespace vemra::discovery {

class DesktopAppDiscovery final : public engine::AppDiscovery {
 public:
  std::vector<SearchResult> scan_source(DiscoverySource source, const engine::AppIndexState& state) override;
  std::optional<std::uint64_t> source_fingerprint(DiscoverySource source, const engine::AppIndexState& state) override;
  void rebuild_source_lookup(const engine::AppIndexState& state) override;
  std::vector<SearchResult> merge_app_sources(const engine::SourceRecords& sources) override;
};

}  // namespace vemra::discovery
