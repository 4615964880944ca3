// The application index the search worker owns, and its cache file "app-index-v11.json", from
// which the index is restored at start so that the launcher answers before discovery ran.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "core/model/app_index.h"
#include "core/model/enums.h"
#include "core/model/provider_config.h"
#include "core/model/record_store.h"
#include "core/model/search_result.h"
#include "utils/result.h"

namespace vemra::engine {

using SourceRecords = std::map<DiscoverySource, std::vector<SearchResult>>;
using StoredSources = std::map<DiscoverySource, SharedRecordStore>;
using SourceNumbers = std::map<DiscoverySource, std::uint64_t>;

// Owned by the search worker; no other thread touches it.
struct AppIndexState {
  ProviderConfig config;  // the settings the index was built for
  // The merged records in their stored form, shared with the published index.
  SharedRecordStore index = std::make_shared<const RecordStore>();
  StoredSources sources;  // each source's records as scanned, in their stored form
  SourceNumbers source_fingerprints;
  SourceNumbers source_indexed_at;  // Unix seconds of each source's last scan
  std::filesystem::path cache_path;  // where save_app_index writes
};

// In portable mode (VEMRA_PORTABLE_DIR set, to anything) "data/cache" inside that folder,
// else "Vemra" under $XDG_CACHE_HOME (default ~/.cache, or "." without a home).
std::filesystem::path app_index_cache_path();
// The former product's cache, read but never written; also consulted in portable mode.
std::filesystem::path former_app_index_cache_path();

// Every source's records made whole, for merging.
SourceRecords whole_sources(const StoredSources& sources);

// The compact cache text of the state; ControlPanel stays out.
Result<std::string> app_index_cache_text(const AppIndexState& state);

// Writes the cache to `path` through the atomic write; a text over 67,108,864 bytes is not written.
Status save_app_index_to(const AppIndexState& state, const std::filesystem::path& path);
// The same at the state's cache path; every failure is ignored (the old file stays whole).
void save_app_index(const AppIndexState& state);

// The usable cache: `path`, or `former_path` when `path` has no metadata. None (silently) when
// it is missing, larger than the bound, unreadable, not well formed, of another version or
// built for other settings. The ControlPanel records are dropped.
std::optional<PersistedAppIndex> load_app_index_cache(const std::filesystem::path& path,
                                                      const std::filesystem::path& former_path,
                                                      const ProviderConfig& current);

}  // namespace vemra::engine
