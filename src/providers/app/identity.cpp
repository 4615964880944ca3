/*
 * Folds records that share an identity into one and brings each result into normal form.
 * merge_by_identity runs prepare on each record, gathers equal identities in numbered slots and
 * lets the source with the lower rank supply the main fields, while merge_record_fields fills the
 * gaps. Launch entries, aliases and sources are cleaned up only after the last record is in,
 * because those steps need the complete lists. Records with a blank identity are not joined with
 * others but go through the same final steps.
 */
#include "providers/app/identity_p.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

#include "providers/app/diagnostics_p.h"
#include "providers/app/launch_entries.h"
#include "utils/text.h"
#include "utils/native_path.h"
#include "utils/unicode.h"
#include "utils/error_stream.h"

namespace vemra::discovery {

namespace {

// Runs before the merge, so that the title of a record that loses to a better source survives as
// an alias, as does a program's file name.
void prepare(SearchResult& r) {
  r.aliases.push_back(r.title);
  if (r.identity.starts_with("exe:")) {
    if (auto stem = file_stem_text(r.launch_target.fs())) r.aliases.push_back(*stem);
  }
  // The identity aumid:foo.bar_1a2b!app adds the technical terms "foo bar" and foo.bar_1a2b!app.
  // Where a separator is missing, find returns npos and substr keeps the whole text.
  if (r.identity.starts_with("aumid:")) {
    std::string aumid = r.identity.substr(6);
    std::string package = aumid.substr(0, aumid.find('!'));
    package = package.substr(0, package.find('_'));
    std::replace(package.begin(), package.end(), '.', ' ');
    std::replace(package.begin(), package.end(), '_', ' ');
    auto& technical = r.metadata.technical;
    if (!is_blank(package) && std::find(technical.begin(), technical.end(), package) == technical.end()) {
      technical.push_back(package);
    }
    // Case is ignored here, so an id already stored in another ASCII case is not added a second
    // time.
    bool present = std::any_of(technical.begin(), technical.end(),
                               [&](const std::string& t) { return equals_ignore_ascii_case(t, aumid); });
    if (!present) technical.push_back(aumid);
  }
}

// The comparison is exact, so terms that differ only in case are both kept. The donor's order is
// preserved for what is added.
void append_unique(std::vector<std::string>& target, const std::vector<std::string>& donor) {
  for (const auto& t : donor) {
    if (std::find(target.begin(), target.end(), t) == target.end()) target.push_back(t);
  }
}

// Must run before the lists are united, while both records still hold their own launch entries;
// otherwise the counts would be wrong.
void merge_trace(const SearchResult& existing, const SearchResult& incoming, bool replaced) {
  std::string line = "[provider] identity merge identity=" + existing.identity;
  line += " existing_source=";
  line += app_source_name(existing.source);
  line += " incoming_source=";
  line += app_source_name(incoming.source);
  line += " canonical_source=";
  line += app_source_name(replaced ? incoming.source : existing.source);
  line += " canonical_replaced=";
  line += replaced ? "true" : "false";
  line += " existing_launch_entries=" + std::to_string(existing.launch_entries.size());
  line += " incoming_launch_entries=" + std::to_string(incoming.launch_entries.size()) + "\n";
  write_error_line(line);
}

// Sorts by precomputed keys, stably, moving each element once.
template <class T, class Key, class Less>
void sort_by_keys(std::vector<T>& items, std::vector<Key>& keys, Less less) {
  // Needs one key for each item. Indices are sorted first, so no comparison meets a moved element:
  // the keys b, a, a give the order 1, 2, 0, with equal keys in input order.
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return less(keys[a], keys[b]); });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
  // The keys follow their items, because dedup_launch_entries compares neighbouring keys after the
  // sort.
  std::vector<Key> sorted_keys;
  sorted_keys.reserve(keys.size());
  for (std::size_t i : order) sorted_keys.push_back(std::move(keys[i]));
  keys = std::move(sorted_keys);
}

// Identity and dedup decide whether two entries are the same. Rank, source name and path only
// decide which of the same entries sorts first and is therefore kept. The path is borrowed and
// must outlive the sort.
struct EntryKey {
  LaunchEntryIdentity identity;
  std::string dedup;
  std::uint8_t rank = 4;
  std::string source_name;
  const Path* path = nullptr;
};

// Sorting puts equal entries side by side with the best source in front, so one pass over
// neighbours finds the duplicates. Fewer than two entries need no work.
std::uint64_t dedup_launch_entries(SearchResult& r) {
  auto& entries = r.launch_entries;
  if (entries.size() < 2) return 0;
  std::vector<EntryKey> keys;
  keys.reserve(entries.size());
  for (const auto& e : entries) {
    keys.push_back({launch_entry_identity(e), launch_entry_dedup_key(e), source_rank(e.source),
                    std::string(app_source_name(e.source)), nullptr});
  }
  std::vector<Path> paths;
  paths.reserve(entries.size());
  for (const auto& e : entries) paths.push_back(e.path);
  // Addresses are taken only once the vector is full, as growth could move its elements. They
  // point to copies, which stay in place while the entries are moved.
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i].path = &paths[i];
  sort_by_keys(entries, keys, [](const EntryKey& a, const EntryKey& b) {
    if (int c = a.identity.target_key.compare(b.identity.target_key); c != 0) return c < 0;
    if (int c = a.identity.arguments.compare(b.identity.arguments); c != 0) return c < 0;
    if (int c = a.identity.working_folder_key.compare(b.identity.working_folder_key); c != 0) return c < 0;
    if (int c = a.dedup.compare(b.dedup); c != 0) return c < 0;
    // From here on both entries count as duplicates, and the lower rank goes first. Source name
    // and path settle remaining ties without regard to the input order.
    if (a.rank != b.rank) return a.rank < b.rank;
    if (int c = a.source_name.compare(b.source_name); c != 0) return c < 0;
    if (*a.path == *b.path) return false;
    return a.path->fs().compare(b.path->fs()) < 0;
  });
  std::vector<LaunchEntry> kept;
  kept.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The keys are compared because the previous entry may already be moved out. Entries A, A, B
    // leave two and a removed count of 1.
    if (i > 0 && keys[i].identity == keys[i - 1].identity && keys[i].dedup == keys[i - 1].dedup) continue;
    kept.push_back(std::move(entries[i]));
  }
  std::uint64_t removed = entries.size() - kept.size();
  if (removed > 0 && provider_debug_enabled() && record_matches_debug_filter(r)) {
    std::string line = "[provider] launch behavior dedup identity=" + r.identity + " title=" + r.title + " source=";
    line += app_source_name(r.source);
    line += " before=" + std::to_string(entries.size()) + " after=" + std::to_string(kept.size()) +
            " removed=" + std::to_string(removed) + "\n";
    write_error_line(line);
  }
  entries = std::move(kept);
  return removed;
}

// Sorting by lowercase brings spellings together, and the stable order keeps the first one: Edit,
// App, edit becomes App, Edit.
void normalize_aliases(SearchResult& r) {
  std::vector<std::string> keys;
  keys.reserve(r.aliases.size());
  for (const auto& a : r.aliases) keys.push_back(unicode_lower(a));
  sort_by_keys(r.aliases, keys, [](const std::string& a, const std::string& b) { return a < b; });
  std::vector<std::string> kept;
  kept.reserve(r.aliases.size());
  for (auto& a : r.aliases) {
    if (!kept.empty() && equals_ignore_ascii_case(kept.back(), a)) continue;
    kept.push_back(std::move(a));
  }
  r.aliases = std::move(kept);
}

// Repeats of a source share a name and so sort together. The names StartMenu, Desktop, StartMenu
// become Desktop, StartMenu.
void normalize_sources(SearchResult& r) {
  std::vector<std::string> keys;
  keys.reserve(r.sources.size());
  for (const auto& s : r.sources) keys.push_back(unicode_lower(app_source_name(s)));
  sort_by_keys(r.sources, keys, [](const std::string& a, const std::string& b) { return a < b; });
  std::vector<AppSource> kept;
  for (auto& s : r.sources) {
    if (!kept.empty() && kept.back() == s) continue;
    kept.push_back(std::move(s));
  }
  r.sources = std::move(kept);
}

}  // namespace

// The list passed in must not be the record's own, since growing that one would invalidate the
// loop over it. It is empty afterwards.
void append_launch_entries(SearchResult& record, std::vector<LaunchEntry>&& entries) {
  for (auto& e : entries) record.launch_entries.push_back(std::move(e));
  entries.clear();
}

// The target keeps the values it has; the donor fills empty fields and extends the metadata and
// actions. Aliases, sources and launch entries are left to the caller.
void merge_record_fields(SearchResult& target, const SearchResult& donor) {
  // The one case in which a set category gives way: Website from the donor replaces Application.
  if (target.category == ResultCategory::Application && donor.category == ResultCategory::Website) {
    target.category = ResultCategory::Website;
  } else if (target.category == ResultCategory::Unclassified) {
    target.category = donor.category;
  }
  if (!target.icon && donor.icon) target.icon = donor.icon;
  if (!target.detail && donor.detail) target.detail = donor.detail;
  if (!target.description && donor.description) target.description = donor.description;
  if (!target.app_user_model_id && donor.app_user_model_id) target.app_user_model_id = donor.app_user_model_id;
  if (!target.package_family_name && donor.package_family_name) target.package_family_name = donor.package_family_name;
  if (!target.package_metadata && donor.package_metadata) target.package_metadata = donor.package_metadata;
  append_unique(target.metadata.keywords, donor.metadata.keywords);
  append_unique(target.metadata.context, donor.metadata.context);
  append_unique(target.metadata.technical, donor.metadata.technical);
  // Zero counts as unset. Two biases are not added up.
  if (target.ranking_bias == 0) target.ranking_bias = donor.ranking_bias;
  for (const auto& a : donor.actions) {
    if (std::find(target.actions.begin(), target.actions.end(), a) == target.actions.end()) target.actions.push_back(a);
  }
}

MergeCounts merge_by_identity(std::vector<SearchResult>& records) {
  MergeCounts counts;
  // Taken now, because the vector is replaced before the merges are counted.
  const std::size_t input = records.size();
  // Slots keep the first-seen order, which stands in for the map's iteration order.
  std::vector<SearchResult> merged;
  merged.reserve(records.size());
  std::unordered_map<std::string, std::size_t> slots;
  slots.reserve(records.size());
  std::vector<SearchResult> blank;
  for (auto& r : records) {
    prepare(r);
    // Records without an identity would otherwise share the slot of the empty text and fuse
    // unrelated items.
    if (is_blank(r.identity)) {
      blank.push_back(std::move(r));
      continue;
    }
    // The current size is the index the record gets if it is new. Indices are stored because they
    // stay valid when the vector grows.
    auto [it, inserted] = slots.try_emplace(r.identity, merged.size());
    if (inserted) {
      merged.push_back(std::move(r));
      continue;
    }
    SearchResult& existing = merged[it->second];
    // Only a strictly lower rank replaces, so the first record wins a tie. With ranks 1, 0, 0 the
    // second takes over and the third just fills gaps.
    const bool replaced = source_rank(r.source) < source_rank(existing.source);
    if (provider_debug_enabled() && (record_matches_debug_filter(existing) || record_matches_debug_filter(r))) {
      merge_trace(existing, r, replaced);
    }
    for (auto& a : r.aliases) existing.aliases.push_back(a);
    for (const auto& s : r.sources) existing.sources.push_back(s);
    std::vector<LaunchEntry> copies = r.launch_entries;
    append_launch_entries(existing, std::move(copies));
    // The united lists move to the new record first, since merge_record_fields does not carry them
    // over. Assigning into the same slot keeps the stored index right.
    if (replaced) {
      r.aliases = std::move(existing.aliases);
      r.sources = std::move(existing.sources);
      r.launch_entries = std::move(existing.launch_entries);
      merge_record_fields(r, existing);
      existing = std::move(r);
    } else {
      merge_record_fields(existing, r);
    }
  }
  for (auto& r : blank) merged.push_back(std::move(r));
  for (auto& r : merged) {
    counts.launch_entries_removed += dedup_launch_entries(r);
    normalize_aliases(r);
    normalize_sources(r);
    // Comes after the deduplication, because the primary entry is chosen from the entries that
    // remain.
    apply_primary_launch_entry(r);
  }
  std::vector<std::string> keys;
  keys.reserve(merged.size());
  for (const auto& r : merged) keys.push_back(unicode_lower(r.title));
  // Records with equal titles keep their merge order, with those of blank identity behind the
  // others.
  sort_by_keys(merged, keys, [](const std::string& a, const std::string& b) { return a < b; });
  records = std::move(merged);
  // Five records in and three out count as two merges. The test keeps the unsigned subtraction
  // from wrapping.
  counts.identity_merges = input > records.size() ? input - records.size() : 0;
  return counts;
}

}  // namespace vemra::discovery
