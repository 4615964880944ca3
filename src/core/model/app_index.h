// The cached application index "app-index-v11.json": written compact, read with the bytes reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/enums.h"
#include "core/model/provider_config.h"
#include "core/model/search_result.h"

namespace vemra {

inline constexpr std::uint32_t kAppIndexCacheVersion = 11;
// Neither written nor read beyond this size.
inline constexpr std::size_t kAppIndexCacheMaxBytes = 67108864;

using SourceNumber = std::pair<DiscoverySource, std::uint64_t>;

struct PersistedAppIndex {
  std::uint32_t version = kAppIndexCacheVersion;
  ProviderConfig config;
  std::vector<SourceNumber> source_fingerprints;
  std::vector<SourceNumber> source_indexed_at;  // Unix seconds of the last scan
  std::vector<std::pair<DiscoverySource, std::vector<SearchResult>>> sources;
  friend bool operator==(const PersistedAppIndex&, const PersistedAppIndex&) = default;
};

// The records of one source as the writer sees them: the worker's own lists, not copies.
struct AppIndexCacheSource {
  DiscoverySource source = DiscoverySource::AppsFolder;
  std::span<const SearchResult> records;
};

// Appends the compact text of the cache. Pairs of ControlPanel are never written (its records
// are rebuilt at every start). Fails only on a path that is not valid UTF-8; the caller then
// drops the buffer and writes nothing. Checking the size limit is the caller's.
Status serialize_app_index_cache(std::string& out, const ProviderConfig& config,
                                 std::span<const SourceNumber> source_fingerprints,
                                 std::span<const SourceNumber> source_indexed_at,
                                 std::span<const AppIndexCacheSource> sources,
                                 std::uint32_t version = kAppIndexCacheVersion);
Status serialize_persisted_app_index_compact(const PersistedAppIndex& index, std::string& out);

// The whole cache text, read with the bytes reader.
Result<PersistedAppIndex> deserialize_persisted_app_index(std::string_view bytes);

// The cache may be used: its version is 11 and it was built with the current settings (the
// folders compared as paths, the extensions byte for byte, both in order).
bool app_index_cache_usable(const PersistedAppIndex& index, const ProviderConfig& current);

}  // namespace vemra
