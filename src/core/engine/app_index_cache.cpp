/*
 * Saves the search worker's index state as JSON text and restores it at start. Saving makes each
 * source's stored records whole, serialises them with the settings, fingerprints and scan times,
 * and writes atomically. Loading picks the present or the former location, checks file type and
 * size before reading, and accepts only a cache that parses and fits the current settings. Any
 * failure while loading gives no index, not an error.
 */
#include "core/engine/app_index_cache.h"

#include <cstdlib>
#include <iostream>
#include <system_error>

#include "core/model/path.h"
#include "platform/known_folders.h"
#include "utils/atomic_write.h"
#include "utils/bounded_read.h"

namespace vemra::engine {
namespace {

// Shared by the present and the former location, so changing it stops caches under the old name
// from being found in either.
constexpr const char* kCacheFileName = "app-index-v11.json";

std::filesystem::path cache_home() { return platform::local_cache_dir().value_or("."); }

// The map is ordered by source, so the pairs come out in the same sequence for the same contents.
std::vector<SourceNumber> pairs_of(const SourceNumbers& numbers) {
  return {numbers.begin(), numbers.end()};
}

}  // namespace

std::filesystem::path app_index_cache_path() {
  if (const char* portable = std::getenv("VEMRA_PORTABLE_DIR"); portable != nullptr) {
    return std::filesystem::path(portable) / "data" / "cache" / kCacheFileName;
  }
  return cache_home() / "Vemra" / kCacheFileName;
}

std::filesystem::path former_app_index_cache_path() { return cache_home() / "Zarvo" / kCacheFileName; }

SourceRecords whole_sources(const StoredSources& sources) {
  SourceRecords out;
  // A source with a null store keeps its key with an empty list.
  for (const auto& [source, records] : sources) out[source] = records ? all_records(*records) : std::vector<SearchResult>{};
  return out;
}

Result<std::string> app_index_cache_text(const AppIndexState& state) {
  // The writer reads each source's records through a view: they are made whole for it here.
  std::vector<std::vector<SearchResult>> whole;
  // One element is added per source, so this capacity keeps `whole` from reallocating while
  // `sources` refers to its elements.
  whole.reserve(state.sources.size());
  std::vector<AppIndexCacheSource> sources;
  sources.reserve(state.sources.size());
  for (const auto& [source, records] : state.sources) {
    whole.push_back(records ? all_records(*records) : std::vector<SearchResult>{});
    sources.push_back({source, whole.back()});
  }
  const std::vector<SourceNumber> fingerprints = pairs_of(state.source_fingerprints);
  const std::vector<SourceNumber> indexed_at = pairs_of(state.source_indexed_at);
  std::string text;
  VEMRA_TRY(serialize_app_index_cache(text, state.config, fingerprints, indexed_at, sources));
  return text;
}

Status save_app_index_to(const AppIndexState& state, const std::filesystem::path& path) {
  VEMRA_TRY_ASSIGN(std::string text, app_index_cache_text(state));
  // The loader applies the same bound with the same comparison, so a text of exactly the limit is
  // both written and accepted.
  if (text.size() > kAppIndexCacheMaxBytes) return Error("application index cache exceeds byte limit");
  return atomic_write_file(path, text);
}

void save_app_index(const AppIndexState& state) {
  const std::filesystem::path path = state.cache_path.empty() ? app_index_cache_path() : state.cache_path;
  (void)save_app_index_to(state, path);
}

std::optional<PersistedAppIndex> load_app_index_cache(const std::filesystem::path& path,
                                                      const std::filesystem::path& former_path,
                                                      const ProviderConfig& current) {
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  const bool ours = !ec && std::filesystem::exists(path, ec) && !ec;
  // The former file is a substitute only for an absent one. If `path` exists but proves damaged or
  // outdated, the result is none and the former file is not tried.
  const std::filesystem::path& chosen = ours ? path : former_path;
  // Something else in its place (a FIFO, a folder) is no cache; the next save replaces it.
  if (const auto type = std::filesystem::status(chosen, ec);
      !ec && std::filesystem::exists(type) && !std::filesystem::is_regular_file(type)) {
    std::cerr << "ignoring application index cache " << native_path_text(chosen) << ": not a regular file\n";
    return std::nullopt;
  }
  const std::uintmax_t size = std::filesystem::file_size(chosen, ec);
  if (ec || size > kAppIndexCacheMaxBytes) return std::nullopt;
  // The limit is passed again because the file may grow between the size query and the read.
  Result<std::string> bytes = read_file_limited(chosen, kAppIndexCacheMaxBytes);
  if (!bytes) return std::nullopt;
  Result<PersistedAppIndex> parsed = deserialize_persisted_app_index(*bytes);
  if (!parsed || !app_index_cache_usable(*parsed, current)) return std::nullopt;
  PersistedAppIndex index = std::move(*parsed);
  std::erase_if(index.sources, [](const auto& pair) { return pair.first == DiscoverySource::ControlPanel; });
  return index;
}

}  // namespace vemra::engine
