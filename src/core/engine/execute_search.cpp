#include "core/engine/execute_search_p.h"

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "core/engine/query_engine_p.h"
#include "core/engine/rank_key_p.h"
#include "core/engine/ranking_p.h"
#include "core/engine/search_trace_p.h"
#include "core/model/debug_text.h"
#include "core/model/engine_values.h"
#include "core/model/utf8.h"
#include "utils/fnv1a.h"
#include "utils/text.h"

// A search, stage by stage (run_search): the typed text normalised; the favourites and
// remembered searches read; the providers' candidates collected; hidden ones dropped; a
// provider-ordered session answered as given; launch-entry rows added and favourites brought back;
// the user's orders, the common keywords and the usage boosts worked out; then the ranking engine
// (ranking_p.h) finds the best keys, and their records are copied out.
namespace vemra::engine {

using ranking::candidate_id_hash;
using ranking::Favorites;
using ranking::IdTable;
using ranking::OrderPositions;
using ranking::Ranking;
using ranking::RememberedSearches;
using ranking::UsageBoosts;

namespace {

std::uint64_t unix_now() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

bool brings_back_missing_favorite(const SearchResult& item) {
  auto allowed = [](const AppSource& s) {
    return s.kind == AppSourceKind::ExecutionAlias || s.kind == AppSourceKind::Shortcut ||
           s.kind == AppSourceKind::Custom;
  };
  return allowed(item.source) && std::all_of(item.sources.begin(), item.sources.end(), allowed);
}

// The row of one further launch entry of a result.
SearchResult launch_entry_row(const SearchResult& result, const LaunchEntry& entry, const std::string& label) {
  SearchResult row = result;
  std::string h = launch_entry_hash_hex(entry);
  row.id = result.id + ":launch:" + h;
  row.identity = result.identity + ":launch:" + h;
  row.title = result.title + " \xE2\x80\x94 " + label;
  if (!label.empty() && std::find(row.aliases.begin(), row.aliases.end(), label) == row.aliases.end()) {
    row.aliases.push_back(label);
  }
  row.source = entry.source;
  row.location = path_text(entry.path);
  row.launch_target = entry.target;
  row.launch_arguments = entry.arguments;
  row.launch_working_directory = entry.working_directory;
  row.icon = entry.icon;
  row.launch_entries = {entry};
  row.actions.clear();
  row.actions.push_back(Action{Action::Launch{entry}});
  for (const auto& a : result.actions) {
    if (!a.get_if<Action::Launch>()) row.actions.push_back(a);
  }
  return row;
}

// The ids of `words` among the keyword tokens of `index`, kUnknownToken for those none of its
// records holds; false when it holds none of them.
constexpr std::uint32_t kUnknownToken = UINT32_MAX;
bool token_ids_of(const PublishedIndex& index, const std::vector<std::string_view>& words,
                  std::vector<std::uint32_t>& ids) {
  ids.assign(words.size(), kUnknownToken);
  bool any_known = false;
  for (std::size_t w = 0; w < words.size(); ++w) {
    auto it = index.token_ids.find(words[w]);
    if (it != index.token_ids.end()) {
      ids[w] = it->second;
      any_known = true;
    }
  }
  return any_known;
}

// Tokens of candidates' keywords that too many candidates share to tell them apart. Matching
// only ever asks whether one of the query's own words is such a token, so only those words
// are counted; a group answered whole adds the counts its index keeps, and other published
// records are walked only when a word is one of their tokens.
KeywordSet common_keywords_of(const ProviderAnswer& pool, std::string_view normalized_query) {
  std::vector<std::string_view> words;
  for_each_word(normalized_query, [&](std::string_view w) {
    if (!is_all_digits(w) && std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
  });
  if (words.empty()) return {};
  std::vector<std::size_t> counts(words.size(), 0);
  std::size_t with_tokens = 0;
  std::vector<std::uint32_t> ids;
  for (const IndexBlock& b : pool.blocks) {
    with_tokens += b.index->records_with_tokens[b.group];
    if (!token_ids_of(*b.index, words, ids)) continue;
    for (std::size_t w = 0; w < words.size(); ++w) {
      if (ids[w] != kUnknownToken) counts[w] += b.index->token_group_counts[b.group][ids[w]];
    }
  }
  const std::vector<ProviderResult>& candidates = pool.items;
  const PublishedIndex* primary = nullptr;
  for (const auto& c : candidates) {
    if (c.prepared) {
      primary = c.prepared->owner;
      break;
    }
  }
  std::vector<std::uint32_t> primary_ids(words.size(), kUnknownToken);
  const bool any_known = primary && token_ids_of(*primary, words, primary_ids);
  std::vector<std::string> normalized;
  // Whether a candidate is a record of `primary`, told by its address so that records that
  // change no count are never read.
  auto from_primary = [&](const ProviderResult& c) { return primary && primary->owns(c.prepared); };
  for (const auto& c : candidates) {
    if (from_primary(c)) {
      // Without a known word these records change no count; their share of the total is
      // added below, and only when some count needs it.
      if (!any_known) continue;
      with_tokens += c.prepared->token_count != 0;
      for (const std::uint32_t* t = c.prepared->tokens_begin(); t != c.prepared->tokens_end(); ++t) {
        for (std::size_t w = 0; w < words.size(); ++w) counts[w] += *t == primary_ids[w];
      }
      continue;
    }
    normalized.clear();
    if (c.prepared) {
      const TextArena& arena = c.prepared->owner->arena;
      const PackedRange& texts = c.prepared->texts();
      for (std::uint32_t k = 0; k < texts.keywords; ++k) {
        normalized.emplace_back(arena.keyword(texts, k));
      }
    } else {
      for (const auto& k : c.result->metadata.keywords) normalized.push_back(normalize_query(k));
    }
    bool any = false;
    for_each_keyword_token(normalized, [&](std::string_view t) {
      any = true;
      for (std::size_t w = 0; w < words.size(); ++w) counts[w] += t == words[w];
    });
    with_tokens += any;
  }
  if (primary && !any_known && std::any_of(counts.begin(), counts.end(), [](std::size_t n) { return n > 2; })) {
    for (const auto& c : candidates) {
      with_tokens += from_primary(c) && c.prepared->token_count != 0;
    }
  }
  KeywordSet common;
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (is_common_keyword(counts[w], with_tokens)) common.insert(std::string(words[w]));
  }
  return common;
}

}  // namespace

std::string launch_entry_hash_hex(const LaunchEntry& entry) {
  std::uint64_t h = kFnv1aOffsetBasis;
  auto feed = [&](std::string_view bytes) { h = fnv1a_add(fnv1a_add(h, bytes), 0xFF); };
  feed(app_source_name(entry.source));
  feed(path_text(entry.path));
  feed(path_text(entry.target));
  feed(entry.arguments);
  feed(entry.working_directory ? path_text(*entry.working_directory) : std::string());
  if (entry.icon) feed(debug_text(*entry.icon));
  return hex_of_value(h, 16);
}

namespace {

// The texts of one run: the typed text normalised, and what the providers and the visibility
// rule are given.
struct QueryTexts {
  std::string normalized;
  bool empty_root = false;  // a root query whose normal form is empty
  std::string provider_text;
  std::string visibility_text;
};

QueryTexts query_texts(const std::string& typed, bool in_session) {
  QueryTexts t;
  t.normalized = normalize_query(typed);
  t.empty_root = !in_session && t.normalized.empty();
  t.provider_text = in_session || !t.normalized.empty() ? typed : std::string();
  t.visibility_text = in_session ? typed : t.normalized;
  return t;
}

// The distinct favourites' positions and, for the empty root query, their stored copies.
Favorites load_favorites(EngineState& engine, bool empty_root) {
  Favorites f;
  std::vector<std::string> ids;
  if (!engine.history->favorites(ids, empty_root ? &f.records : nullptr)) {
    ids.clear();
    f.records.clear();
  }
  std::unordered_map<std::string_view, std::size_t> seen;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!seen.emplace(ids[i], f.positions.size()).second) continue;
    f.positions.emplace_back(ids[i], f.positions.size());
    if (empty_root && i < f.records.size()) f.copies.push_back(&f.records[i]);
  }
  f.table.build(f.positions);
  return f;
}

void trace_query(EngineState& engine, const std::string& normalized) {
  std::string line = "[search] query=";
  debug_append(line, normalized);
  line += " indexed_records=" + std::to_string(indexed_record_count(engine));
  trace_line(line);
}

// The remembered searches of the session's engine, for an empty query in a session.
RememberedSearches remembered_searches(EngineState& engine, const std::optional<SearchEngineSession>& session,
                                       const std::string& normalized) {
  RememberedSearches r;
  if (session && normalized.empty()) {
    std::size_t limit = engine_history_limit(engine, *session);
    if (limit > 0) r.records = engine.history->engine_searches(session->id, limit);
  }
  std::unordered_map<std::string, std::size_t> last;
  std::vector<std::string> order;
  for (std::size_t i = 0; i < r.records.size(); ++i) {
    if (last.find(r.records[i].result_id) == last.end()) order.push_back(r.records[i].result_id);
    last[r.records[i].result_id] = i;
  }
  std::vector<std::pair<std::string, std::size_t>> entries;
  for (const auto& id : order) entries.emplace_back(id, last[id]);
  r.table.build(entries);
  return r;
}

// The providers' answers into `pool`, which keeps every candidate's record alive until the
// answer is copied. False when the run was abandoned meanwhile.
bool collect_candidates(EngineState& engine, const QueryContext& context, const QueryTexts& texts,
                        const RememberedSearches& remembered, ProviderAnswer& pool) {
  const std::optional<SearchEngineSession>& session = context.session();
  const QueryContext provider_context = context.refined(texts.provider_text, session);
  if (!session) {
    for (auto& entry : engine.providers) {
      if (!context.is_valid()) return false;
      entry->with([&](std::unique_ptr<SearchProvider>& p) {
        if (!p->root_settings().participates_in_root) return;
        pool.append(p->search_scored(provider_context));
      });
    }
  } else {
    with_session_owner(engine, *session, [&](SessionProvider& p) {
      std::vector<SearchResult> rows = p.search_engine_with_history(provider_context, remembered.records);
      for (auto& r : rows) pool.add(std::move(r), p.engine_settings(*session));
    });
  }
  // Matching is the costly part; an abandoned run does not start it.
  return context.is_valid();
}

// A record the run made itself (a launch-entry row, a favourite's copy), kept in `pool`.
ProviderResult own(ProviderAnswer& pool, SearchResult r, const SearchEngineSettings* settings) {
  auto owned = std::make_shared<const SearchResult>(std::move(r));
  ProviderResult c{owned.get(), settings, nullptr};
  pool.keep_alive.push_back(std::move(owned));
  return c;
}

// The empty root query shows favourites that their source still answers, even though the
// visibility rule would drop them: those records, noted before filtering, by favourite.
struct PresentFavorites {
  std::vector<const ProviderResult*> by_favorite;  // into `storage`, or null
  std::vector<ProviderResult> storage;
};

PresentFavorites note_present_favorites(const std::vector<ProviderResult>& candidates, const Favorites& favorites,
                                        bool empty_root) {
  PresentFavorites present;
  present.by_favorite.assign(favorites.copies.size(), nullptr);
  if (!empty_root || favorites.copies.empty()) return present;
  std::vector<std::pair<std::string, std::size_t>> wanted;
  for (std::size_t i = 0; i < favorites.copies.size(); ++i) wanted.emplace_back(favorites.copies[i]->item.id, i);
  IdTable wanted_table;
  wanted_table.build(wanted);
  std::vector<std::size_t> last(favorites.copies.size(), kNoPosition);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::size_t f = wanted_table.find(candidate_id_hash(candidates[i]), candidate_id(candidates[i]));
    if (f != kNoPosition) last[f] = i;
  }
  present.storage.reserve(favorites.copies.size());
  for (std::size_t f = 0; f < favorites.copies.size(); ++f) {
    if (last[f] == kNoPosition) continue;
    present.storage.push_back(candidates[last[f]]);
    present.by_favorite[f] = &present.storage.back();
  }
  return present;
}

// Groups of the index answered whole stay whole where nothing before matching changes their
// records: a root query with text (no favourites come back), an index without empty-query-only
// records (the visibility rule keeps them all) and no launch-entry rows among them. Elsewhere
// their records are listed one by one.
void list_blocks_that_change(EngineState& engine, ProviderAnswer& pool, bool in_session, const QueryTexts& texts) {
  if (pool.blocks.empty()) return;
  const bool whole_possible = !in_session && !texts.normalized.empty();
  const bool launch_rows = engine.separate_launch_entries && engine.launch_entry_rules;
  expand_blocks(pool, [&](const IndexBlock& b) {
    return !whole_possible || b.index->any_empty_query_only || (launch_rows && b.index->group_has_launch_entries[b.group]);
  });
}

// Records of an index without empty-query-only records all follow the second rule, which
// spares reading them. Blocks left whole are all visible (list_blocks_that_change).
void drop_hidden(ProviderAnswer& pool, bool in_session, const QueryTexts& texts) {
  std::vector<ProviderResult>& candidates = pool.items;
  const PublishedIndex* uniform = nullptr;
  for (const auto& c : candidates) {
    if (c.prepared) {
      if (!c.prepared->owner->any_empty_query_only) uniform = c.prepared->owner;
      break;
    }
  }
  auto hidden = [&](const ProviderResult& c) {
    if (uniform && uniform->owns(c.prepared)) return !in_session && texts.normalized.empty();
    auto visibility = c.prepared ? c.prepared->visibility : c.result->visibility;
    if (visibility == ResultVisibility::EmptyQueryOnly) return !texts.visibility_text.empty();
    return !in_session && texts.normalized.empty();
  };
  std::size_t kept = 0;
  auto block = pool.blocks.begin();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    for (; block != pool.blocks.end() && block->at == i; ++block) block->at = kept;
    if (!hidden(candidates[i])) candidates[kept++] = candidates[i];
  }
  for (; block != pool.blocks.end(); ++block) block->at = kept;
  candidates.resize(kept);
}

// A session owner that orders its own answers gets them back in its order.
bool provider_orders_answer(EngineState& engine, const std::optional<SearchEngineSession>& session,
                            const QueryTexts& texts) {
  return session && !texts.normalized.empty() &&
         session_engine_settings(engine, session).matching_policy == MatchingPolicy::ProviderOwned;
}

std::vector<SearchResult> in_provider_order(const std::vector<ProviderResult>& candidates, ResultLimit limit) {
  std::vector<SearchResult> out;
  std::size_t n = limit == ResultLimit::Best256 ? std::min(candidates.size(), kSearchResultLimit) : candidates.size();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(candidate_record(candidates[i]));
  return out;
}

// One row per further launch entry, right after its result. Blocks left whole hold no record
// with launch entries (list_blocks_that_change).
void add_launch_entry_rows(EngineState& engine, ProviderAnswer& pool) {
  if (!engine.separate_launch_entries || !engine.launch_entry_rules) return;
  LaunchEntryRules& rules = *engine.launch_entry_rules;
  const bool advanced = engine.show_advanced_launch_entries;
  std::vector<ProviderResult>& candidates = pool.items;
  std::vector<ProviderResult> rebuilt;
  rebuilt.reserve(candidates.size());
  auto block = pool.blocks.begin();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    for (; block != pool.blocks.end() && block->at == i; ++block) block->at = rebuilt.size();
    ProviderResult& c = candidates[i];
    if (!candidate_has_launch_entries(c)) {
      rebuilt.push_back(std::move(c));
      continue;
    }
    const SearchResult r = candidate_record(c);
    if (!rules.primary_launch_entry(r)) {
      rebuilt.push_back(std::move(c));
      continue;
    }
    auto secondary = rules.secondary_launch_entries(r, advanced);
    ProviderResult original = std::move(c);
    rebuilt.push_back(original);
    for (const auto& [index, entry] : secondary) {
      (void)index;
      rebuilt.push_back(own(pool, launch_entry_row(r, entry, rules.launch_entry_label(entry)), original.settings));
    }
  }
  for (; block != pool.blocks.end(); ++block) block->at = rebuilt.size();
  candidates = std::move(rebuilt);
}

// The empty root query's favourites: a present one with a stored session shows its stored
// record; a missing one comes back when its sources allow it. The empty root query lists every
// candidate one by one (list_blocks_that_change).
void bring_back_favorites(ProviderAnswer& pool, const Favorites& favorites, const PresentFavorites& present) {
  std::vector<ProviderResult>& candidates = pool.items;
  std::unordered_map<std::string_view, std::size_t> by_id;
  for (std::size_t i = 0; i < candidates.size(); ++i) by_id[candidate_id(candidates[i])] = i;
  for (std::size_t f = 0; f < favorites.copies.size(); ++f) {
    const FavoriteRecord& fav = *favorites.copies[f];
    auto it = by_id.find(fav.item.id);
    if (it != by_id.end()) {
      if (fav.session) candidates[it->second] = own(pool, fav.item, candidates[it->second].settings);
      continue;
    }
    ProviderResult added;
    if (present.by_favorite[f]) {
      added = *present.by_favorite[f];
      if (fav.session) added = own(pool, fav.item, added.settings);
    } else if (brings_back_missing_favorite(fav.item)) {
      static const SearchEngineSettings kDefaultSettings = default_engine_settings();
      added = own(pool, fav.item, &kDefaultSettings);
    } else {
      continue;
    }
    candidates.push_back(std::move(added));
    by_id[candidate_id(candidates.back())] = candidates.size() - 1;
  }
}

// The user's category and plugin orders, copied so that no lock is held while matching.
OrderPositions order_positions(EngineState& engine) {
  OrderPositions o;
  OrderMap category_order;
  engine.category_order.with([&](OrderMap& m) { category_order = m; });
  engine.plugin_order.with([&](OrderMap& m) { o.plugins = m; });
  o.categories.fill(kNoPosition);
  for (std::size_t c = 0; c < o.categories.size(); ++c) {
    auto it = category_order.find(std::string(category_order_key(static_cast<ResultCategory>(c))));
    if (it != category_order.end()) o.categories[c] = it->second;
  }
  return o;
}

// Every result's usage boost for this query, read under one history lock.
UsageBoosts usage_boosts_of(EngineState& engine, const std::string& normalized, const ProviderAnswer& pool) {
  UsageBoosts u;
  std::vector<std::pair<std::string, std::int32_t>> boosts;
  if (pool.size() == 0 || !engine.history->usage_boosts(normalized, unix_now(), boosts)) return u;
  std::vector<std::pair<std::string, std::size_t>> entries;
  entries.reserve(boosts.size());
  for (const auto& [id, b] : boosts) {
    entries.emplace_back(id, static_cast<std::size_t>(std::clamp(b, 0, 100)));
    u.largest = std::max(u.largest, std::clamp(b, 0, 100));
  }
  u.table.build(entries);
  return u;
}

// The answer: a copy of each best key's record, in order.
std::vector<SearchResult> answer(const std::vector<RankKey>& keys, std::vector<ProviderResult> candidates,
                                 bool trace) {
  std::vector<SearchResult> out;
  out.reserve(keys.size());
  for (const auto& k : keys) out.push_back(candidate_record(*k.candidate));
  give_back_candidate_list(std::move(candidates));
  if (trace) {
    trace_line("[search] final_results=" + std::to_string(out.size()));
    for (std::size_t i = 0; i < out.size(); ++i) trace_result(i, out[i]);
  }
  return out;
}

std::vector<SearchResult> run_search(EngineState& engine, const QueryContext& context, ResultLimit limit) {
  RunningQueries::Entry running(engine.running, context);
  const std::optional<SearchEngineSession>& session = context.session();
  const QueryTexts texts = query_texts(context.text(), session.has_value());
  const Favorites favorites = load_favorites(engine, texts.empty_root);
  const bool trace = trace_enabled();
  if (trace) trace_query(engine, texts.normalized);
  const RememberedSearches remembered = remembered_searches(engine, session, texts.normalized);

  ProviderAnswer pool;
  if (!collect_candidates(engine, context, texts, remembered, pool)) return {};
  list_blocks_that_change(engine, pool, session.has_value(), texts);
  const PresentFavorites present = note_present_favorites(pool.items, favorites, texts.empty_root);
  drop_hidden(pool, session.has_value(), texts);
  if (provider_orders_answer(engine, session, texts)) return in_provider_order(pool.items, limit);
  if (!session && !texts.normalized.empty()) add_launch_entry_rows(engine, pool);
  if (texts.empty_root) bring_back_favorites(pool, favorites, present);

  const OrderPositions orders = order_positions(engine);
  const KeywordSet common = common_keywords_of(pool, texts.normalized);
  const UsageBoosts boosts = usage_boosts_of(engine, texts.normalized, pool);
  Ranking ranking({engine, pool, texts.normalized, limit == ResultLimit::Best256, trace, favorites, remembered,
                   orders, common, boosts});
  const std::vector<RankKey> keys = ranking.best_keys();
  return answer(keys, std::move(pool.items), trace);
}

}  // namespace

std::vector<SearchResult> QueryEngine::execute_search(const QueryContext& context, ResultLimit limit) {
  return run_search(*state_, context, limit);
}

}  // namespace vemra::engine
