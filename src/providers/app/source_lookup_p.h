// Where the records that carry an application id, a package family or a file-system target
// sit in the per-source record lists.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "providers/app/association_p.h"

namespace vemra::discovery {

struct SourcePosition {
  DiscoverySource source = DiscoverySource::AppsFolder;
  std::size_t record_index = 0;
  friend bool operator==(const SourcePosition&, const SourcePosition&) = default;
  friend auto operator<=>(const SourcePosition&, const SourcePosition&) = default;
};

using LookupMap = std::unordered_map<std::string, std::vector<SourcePosition>>;

struct SourceLookup {
  LookupMap aumid_keys;
  LookupMap package_family_keys;
  LookupMap filesystem_target_keys;
};

SourceLookup build_source_lookup(const SourceRecords& sources);
std::set<std::string> changed_lookup_keys(const LookupMap& old_map, const LookupMap& new_map);

}  // namespace vemra::discovery
