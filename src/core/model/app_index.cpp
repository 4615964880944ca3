/*
 * Writes the application index as compact JSON, reads it back, and decides whether a read index
 * still fits the current settings. Both writers end in serialize_app_index_cache, which appends
 * straight to the caller's string. Reading goes through the descriptor in CacheRecord, so the keys
 * written as literals below and the names in that descriptor must stay the same. In this code the
 * version and the settings are compared only in app_index_cache_usable, so a caller runs that
 * after deserializing and before using the records.
 */
#include "core/model/app_index.h"

#include "core/model/model_json.h"
#include "core/model/utf8.h"

namespace vemra {
namespace {

using json::field;

struct CacheRecord {
  static const json::RecordDesc<PersistedAppIndex>& desc() {
    using I = PersistedAppIndex;
    // C++ runs this initialiser once, even when threads race for the first call, and each later
    // read shares the result.
    static const auto d = json::record<I>(
        "PersistedAppIndex", field<&I::version>("version"), field<&I::config>("config"),
        field<&I::source_fingerprints>("source_fingerprints"), field<&I::source_indexed_at>("source_indexed_at"),
        field<&I::sources>("sources"));
    return d;
  }
  static Status read(json::BytesReader& r, PersistedAppIndex& out) { return desc().read(r, &out); }
};

// Each pair becomes a two-element array: {Desktop, 7} is written as ["Desktop",7]. An empty span,
// or one holding only ControlPanel, still writes the key with an empty array.
void write_source_number_pairs(json::CompactWriter& w, std::string_view key, std::span<const SourceNumber> pairs) {
  w.key(key);
  w.begin_array();
  for (const SourceNumber& pair : pairs) {
    if (pair.first == DiscoverySource::ControlPanel) continue;
    w.begin_array();
    w.string_value(discovery_source_name(pair.first));
    w.u64_value(pair.second);
    w.end_array();
  }
  w.end_array();
}

}  // namespace

Status serialize_app_index_cache(std::string& out, const ProviderConfig& config,
                                 std::span<const SourceNumber> source_fingerprints,
                                 std::span<const SourceNumber> source_indexed_at,
                                 std::span<const AppIndexCacheSource> sources, std::uint32_t version) {
  // The string may already hold text, so the start is remembered and the repair at the end touches
  // only what was added here.
  const std::size_t from = out.size();
  json::CompactWriter w(out);
  w.begin_object();
  w.key("version");
  w.u64_value(version);
  w.key("config");
  // An early return here or in the loop over the sources leaves an unclosed object in the string;
  // nothing is rolled back.
  VEMRA_TRY(json::write(w, config));
  write_source_number_pairs(w, "source_fingerprints", source_fingerprints);
  write_source_number_pairs(w, "source_indexed_at", source_indexed_at);
  w.key("sources");
  w.begin_array();
  for (const AppIndexCacheSource& source : sources) {
    if (source.source == DiscoverySource::ControlPanel) continue;
    w.begin_array();
    w.string_value(discovery_source_name(source.source));
    w.begin_array();
    VEMRA_TRY(serialize_search_results_compact(w, source.records));
    w.end_array();
    w.end_array();
  }
  w.end_array();
  w.end_object();
  // The records repair their own texts; the settings may still hold an extension that is not.
  repair_written_text(out, from);
  return {};
}

Status serialize_persisted_app_index_compact(const PersistedAppIndex& index, std::string& out) {
  std::vector<AppIndexCacheSource> sources;
  sources.reserve(index.sources.size());
  // Only the outer list is allocated: each span points into the vectors of the index, which must
  // stay unchanged until the call below returns.
  for (const auto& [source, records] : index.sources) sources.push_back({source, records});
  return serialize_app_index_cache(out, index.config, index.source_fingerprints, index.source_indexed_at, sources,
                                   index.version);
}

Result<PersistedAppIndex> deserialize_persisted_app_index(std::string_view bytes) {
  return json::read_bytes<PersistedAppIndex, CacheRecord>(bytes);
}

bool app_index_cache_usable(const PersistedAppIndex& index, const ProviderConfig& current) {
  if (index.version != kAppIndexCacheVersion) return false;
  const ProviderConfig& stored = index.config;
  // The settings are compared one by one, so a new one that affects discovery must be added here,
  // or an index built under its old value would still be accepted.
  if (stored.store_apps != current.store_apps || stored.start_menu != current.start_menu ||
      stored.desktop != current.desktop || stored.control_panel != current.control_panel) {
    return false;
  }
  // Equal sizes make each position valid in both lists. Without this, a shorter current list would
  // be read past its end, and a longer one would pass when its first folders match.
  if (stored.indexed_directories.size() != current.indexed_directories.size()) return false;
  for (std::size_t i = 0; i < stored.indexed_directories.size(); ++i) {
    if (!path_equal(stored.indexed_directories[i], current.indexed_directories[i])) return false;
  }
  return stored.indexed_extensions == current.indexed_extensions;
}

}  // namespace vemra
