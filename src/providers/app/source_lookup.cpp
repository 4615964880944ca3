/*
 * Indexes the per-source records by application id, package family and file-system target, and
 * compares two such indexes. A position is a source plus an index into its list, so a lookup is
 * valid only for the lists it was built from.
 */
#include "providers/app/source_lookup_p.h"

#include <algorithm>

#include "providers/app/target_keys_p.h"
#include "utils/text.h"
#include "utils/unicode.h"

namespace vemra::discovery {

SourceLookup build_source_lookup(const SourceRecords& sources) {
  SourceLookup lookup;
  for (const auto& [source, records] : sources) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      const SearchResult& r = records[i];
      const SourcePosition pos{source, i};
      // Ids are trimmed and lowercased, so spellings that differ only in case share a key; lookups
      // must use the same form.
      if (r.app_user_model_id) lookup.aumid_keys[unicode_lower(trim_view(*r.app_user_model_id))].push_back(pos);
      if (r.package_family_name) {
        lookup.package_family_keys[unicode_lower(trim_view(*r.package_family_name))].push_back(pos);
      }
      std::vector<std::string> keys;
      for (const auto& e : r.launch_entries) {
        if (auto k = launch_entry_fs_key(e)) keys.push_back(std::move(*k));
      }
      if (auto k = file_system_key(native_path_text(r.launch_target.fs()))) keys.push_back(std::move(*k));
      // Launch entries and the launch target often give the same key; removing duplicates lists a
      // record once per key.
      std::sort(keys.begin(), keys.end());
      keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
      for (auto& k : keys) lookup.filesystem_target_keys[std::move(k)].push_back(pos);
    }
  }
  for (LookupMap* map : {&lookup.aumid_keys, &lookup.package_family_keys, &lookup.filesystem_target_keys}) {
    for (auto& [key, list] : *map) {
      // changed_lookup_keys compares lists in order, so sorting keeps arrival order from looking
      // like a change.
      if (list.size() > 1) std::sort(list.begin(), list.end());
    }
  }
  return lookup;
}

// Collects keys that were removed, added or now list other positions. With old a:[p], b:[q] and
// new a:[p,r], c:[q], the result is a, b, c. A record that merely moves to another index counts as
// changed.
std::set<std::string> changed_lookup_keys(const LookupMap& old_map, const LookupMap& new_map) {
  std::set<std::string> changed;
  for (const auto& [key, list] : old_map) {
    auto it = new_map.find(key);
    if (it == new_map.end() || it->second != list) changed.insert(key);
  }
  for (const auto& [key, list] : new_map) {
    if (!old_map.contains(key)) changed.insert(key);
  }
  return changed;
}

}  // namespace vemra::discovery
