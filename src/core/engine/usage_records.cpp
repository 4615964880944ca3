/*
 * Launches are counted into per-record totals and per-query maps, and those numbers are later
 * turned into a score that fades with age. Recording only adds; the age, record and entry limits
 * apply when pruning runs, which also rewrites query keys in normalised form. The two per-query
 * maps of a record, counts and last-use times, must hold the same keys, because the score ignores
 * a query missing from either. Remembered engine searches are separate lists, newest first, cut to
 * the caller's limit on each update.
 */
#include "core/engine/usage_records.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "core/engine/query_text.h"
#include "utils/fnv1a.h"
#include "utils/text.h"

namespace vemra::engine {
namespace {

constexpr double kWeekSeconds = 604800.0;
constexpr std::uint32_t kMaxCountForWeight = 10000;

// Compares against the maximum minus `b` before adding, so the check itself cannot wrap; a full
// counter stays at its maximum instead of restarting at 0.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  return a > std::numeric_limits<std::uint32_t>::max() - b ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

// Logarithmic in the count and halved for each week of age, giving 0 to 100. One launch just now
// gives ln 2 / ln 10001 * 100 = 7.5, rounded to 8; a week later it is 3.8, rounded to 4. Counts
// from 10000 up give the full 100 when fresh. A time in the future counts as age 0, which also
// keeps the unsigned subtraction from wrapping.
std::int32_t usage_weight(std::uint64_t count, std::uint64_t time, std::uint64_t now) {
  if (count == 0 || time == 0) return 0;
  const double age = time > now ? 0.0 : static_cast<double>(now - time);
  const double capped = static_cast<double>(std::min<std::uint64_t>(count, kMaxCountForWeight));
  const double scaled = std::log(capped + 1.0) / std::log(10001.0) * 100.0;
  return static_cast<std::int32_t>(std::round(std::exp2(-age / kWeekSeconds) * scaled));
}

struct QueryEntry {
  std::uint32_t count = 0;
  std::uint64_t time = 0;
};

// Step 3 of pruning for one record: survivors merged by normalised key, newest 32 kept.
void rebuild_query_maps(UsageRecord& record, std::uint64_t cutoff) {
  std::map<std::string, QueryEntry> merged;
  for (const auto& [key, count] : record.query_launches) {
    std::string normalized = normalize_query(key);
    auto at = record.query_last_used.find(key);
    // A count without a time of its own borrows the record's last use, so it is judged by the
    // record's age rather than dropped as infinitely old.
    const std::uint64_t time = at == record.query_last_used.end() ? record.last_used : at->second;
    if (normalized.empty() || count == 0 || time < cutoff) continue;
    QueryEntry& e = merged[std::move(normalized)];
    // Keys that normalise alike add their counts and keep the later time: 2 launches at 100 and 3
    // at 200 become 5 at 200.
    e.count = saturating_add(e.count, count);
    e.time = std::max(e.time, time);
  }
  std::vector<std::pair<std::string, QueryEntry>> ordered(std::make_move_iterator(merged.begin()),
                                                          std::make_move_iterator(merged.end()));
  // `merged` is in ascending key order already, so a stable sort by time keeps ties by key.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.second.time > b.second.time; });
  if (ordered.size() > kHistoryMaxQueriesPerRecord) ordered.resize(kHistoryMaxQueriesPerRecord);
  record.query_launches.clear();
  record.query_last_used.clear();
  for (auto& [key, e] : ordered) {
    // The key is copied here and moved only on the next line; swapping the two would insert a
    // moved-from key.
    record.query_launches.emplace(key, e.count);
    record.query_last_used.emplace(std::move(key), e.time);
  }
}

void cut_to_record_limit(HistoryFile& history) {
  if (history.items.size() <= kHistoryMaxRecords) return;
  std::vector<std::pair<std::uint64_t, const std::string*>> order;
  order.reserve(history.items.size());
  for (const auto& [id, record] : history.items) order.emplace_back(record.last_used, &id);
  // Newest first. Records with equal times stay in ascending id order, so which of them are cut is
  // repeatable.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // The ids are copied out before erasing, since `order` points at keys that live inside the map
  // nodes being destroyed.
  std::vector<std::string> dropped;
  for (std::size_t i = kHistoryMaxRecords; i < order.size(); ++i) dropped.push_back(*order[i].second);
  for (const auto& id : dropped) history.items.erase(id);
}

void cut_to_query_entry_limit(HistoryFile& history) {
  if (count_query_entries(history) <= kHistoryMaxQueryEntries) return;
  struct Listed {
    std::uint64_t time;
    const std::string* id;
    const std::string* key;
  };
  std::vector<Listed> listed;
  for (const auto& [id, record] : history.items) {
    for (const auto& [key, count] : record.query_launches) {
      (void)count;
      auto at = record.query_last_used.find(key);
      // An entry without a time gets 0, sorts last and so is the first to go.
      listed.push_back({at == record.query_last_used.end() ? 0 : at->second, &id, &key});
    }
  }
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    // Swapping `a` and `b` for the time alone sorts it newest first, while ids and keys stay
    // ascending as tie-breakers.
    return std::forward_as_tuple(b.time, *a.id, *a.key) < std::forward_as_tuple(a.time, *b.id, *b.key);
  });
  // Copies again: the listed pointers refer to keys in `query_launches`, and the key is still
  // needed for the second erase after the first has freed its node. A record that loses its
  // entries here keeps its overall count.
  std::vector<std::pair<std::string, std::string>> dropped;
  for (std::size_t i = kHistoryMaxQueryEntries; i < listed.size(); ++i) dropped.emplace_back(*listed[i].id, *listed[i].key);
  for (const auto& [id, key] : dropped) {
    UsageRecord& record = history.items[id];
    record.query_launches.erase(key);
    record.query_last_used.erase(key);
  }
}

}  // namespace

std::uint64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

bool prune_history(HistoryFile& history, std::uint64_t now) {
  const std::map<std::string, UsageRecord> before = history.items;
  // Stays 0 while `now` is below the maximum age, where the subtraction would wrap and drop
  // everything. A time equal to the cutoff is kept.
  const std::uint64_t cutoff = now > kHistoryMaxAgeSeconds ? now - kHistoryMaxAgeSeconds : 0;
  std::erase_if(history.items,
                [&](const auto& item) { return item.second.launches == 0 || item.second.last_used < cutoff; });
  for (auto& [id, record] : history.items) rebuild_query_maps(record, cutoff);
  // Whole records go before the entry limit is measured, so entries of dropped records do not push
  // out those of surviving ones.
  cut_to_record_limit(history);
  cut_to_query_entry_limit(history);
  return history.items != before;
}

std::uint64_t count_query_entries(const HistoryFile& history) {
  std::uint64_t total = 0;
  for (const auto& [id, record] : history.items) total += record.query_launches.size();
  return total;
}

// The key is looked up exactly as given, so it must already be normalised. A first launch just now
// from this query scores 8 + 2 * 8 = 24; the sum could reach 300, hence the cap.
std::int32_t usage_boost(const UsageRecord* record, std::string_view query_key, std::uint64_t now) {
  if (record == nullptr) return 0;
  const std::int32_t general = usage_weight(record->launches, record->last_used, now);
  std::int32_t per_query = 0;
  const std::string key(query_key);
  auto count = record->query_launches.find(key);
  auto time = record->query_last_used.find(key);
  if (count != record->query_launches.end() && time != record->query_last_used.end()) {
    per_query = usage_weight(count->second, time->second, now);
  }
  return std::min(general + 2 * per_query, 100);
}

std::string history_entry_id(std::string_view engine_id, std::string_view query) {
  // The 0xFF byte never occurs in UTF-8 text, so it marks where the engine id ends: "ab" with "c"
  // and "a" with "bc" feed different bytes to the hash.
  const std::uint64_t h = fnv1a_add(fnv1a_add(fnv1a_add(kFnv1aOffsetBasis, engine_id), 0xFF), normalize_query(query));
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  std::string id(engine_id);
  id += ":history:";
  id += hex;
  return id;
}

LaunchCount count_launch(HistoryFile& history, const std::string& result_id, const std::string& query_key,
                         std::uint64_t now) {
  // Creates the record on its first launch. No limit is enforced here, so the maps can outgrow
  // theirs until `prune_history` runs.
  UsageRecord& record = history.items[result_id];
  record.launches = saturating_add(record.launches, 1);
  record.last_used = now;
  LaunchCount out;
  if (!query_key.empty()) {
    // `inserted` is true only when the key was absent; the count then starts at 0 and becomes 1
    // below.
    auto [at, inserted] = record.query_launches.try_emplace(query_key, 0);
    at->second = saturating_add(at->second, 1);
    record.query_last_used[query_key] = now;
    out.added_query_key = inserted;
  }
  out.query_keys = record.query_launches.size();
  return out;
}

void remember_engine_search(HistoryFile& history, const std::string& engine_id, std::string_view query,
                            std::string_view result_id, std::size_t limit) {
  if (limit == 0) return;
  const std::string trimmed = trim(query);
  if (!trimmed.empty()) {
    std::vector<EngineSearchRecord>& list = history.engine_searches[engine_id];
    const std::string key = normalize_query(trimmed);
    auto same = std::find_if(list.begin(), list.end(),
                             [&](const EngineSearchRecord& r) { return normalize_query(r.query) == key; });
    EngineSearchRecord front;
    if (same != list.end()) {
      // Moved out before the erase invalidates `same`. The stored id is kept while the text takes
      // the latest spelling; the id hashes the normalised query, so a respelling does not call for
      // a new one.
      front = std::move(*same);
      list.erase(same);
      front.query = trimmed;
    } else {
      front = EngineSearchRecord{trimmed, history_entry_id(engine_id, trimmed)};
    }
    list.insert(list.begin(), std::move(front));
    if (list.size() > limit) list.resize(limit);
    return;
  }
  auto found = history.engine_searches.find(engine_id);
  if (found == history.engine_searches.end()) return;
  std::vector<EngineSearchRecord>& list = found->second;
  // An empty stored id would "end" every launched id; it names no row.
  auto hit = std::find_if(list.begin(), list.end(), [&](const EngineSearchRecord& r) {
    // Compares only the end, so a launched id may carry a prefix before the stored one.
    return !r.result_id.empty() && result_id.ends_with(r.result_id);
  });
  if (hit == list.end()) return;
  // Moves the hit to the front and shifts the ones before it back by one, keeping their order: A B
  // C with a hit on C becomes C A B.
  std::rotate(list.begin(), hit, hit + 1);
  if (list.size() > limit) list.resize(limit);
}

}  // namespace vemra::engine
