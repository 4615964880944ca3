#include "core/engine/execute_search_p.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "core/engine/query_engine_p.h"
#include "core/engine/rank_key_p.h"
#include "core/engine/search_threads_p.h"
#include "core/model/debug_text.h"
#include "core/model/engine_values.h"
#include "core/model/utf8.h"

namespace vemra::engine {
namespace {

std::string path_text(const Path& p) { return sanitize_utf8(native_path_text(p.fs())); }

void debug_path(std::string& out, const Path& p) { append_debug_quoted(out, path_text(p)); }

void debug_optional_path(std::string& out, const std::optional<Path>& p) {
  if (!p) {
    out += kDebugAbsent;
    return;
  }
  out += "Some(";
  debug_path(out, *p);
  out += ')';
}

bool trace_enabled() {
  const char* v = std::getenv("VEMRA_SEARCH_DEBUG");
  return v != nullptr && std::string_view(v) != "0";
}

void trace_line(const std::string& line) {
  std::string out = line;
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stderr);
}

std::uint64_t unix_now() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::uint64_t candidate_id_hash(const ProviderResult& c) {
  return c.prepared ? c.prepared->id_hash : result_id_hash(c.result->id);
}

// A small open-addressing table from result id to a value, probed with the id's hash so that
// published records (whose hash is computed once) are looked up without hashing their id.
class IdTable {
 public:
  void build(const std::vector<std::pair<std::string, std::size_t>>& entries) {
    entries_ = entries;
    std::size_t cap = 8;
    while (cap < entries_.size() * 2) cap *= 2;
    slots_.assign(cap, kEmpty);
    mask_ = cap - 1;
    hashes_.resize(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      hashes_[i] = result_id_hash(entries_[i].first);
      std::size_t s = hashes_[i] & mask_;
      while (slots_[s] != kEmpty) s = (s + 1) & mask_;
      slots_[s] = i;
    }
  }
  bool empty() const { return entries_.empty(); }
  std::size_t find(std::uint64_t hash, std::string_view id) const {
    if (entries_.empty()) return kNoPosition;
    for (std::size_t s = hash & mask_; slots_[s] != kEmpty; s = (s + 1) & mask_) {
      std::size_t i = slots_[s];
      if (hashes_[i] == hash && entries_[i].first == id) return entries_[i].second;
    }
    return kNoPosition;
  }

 private:
  static constexpr std::size_t kEmpty = kNoPosition;
  std::vector<std::pair<std::string, std::size_t>> entries_;
  std::vector<std::uint64_t> hashes_;
  std::vector<std::size_t> slots_;
  std::size_t mask_ = 0;
};

bool brings_back_missing_favorite(const SearchResult& item) {
  auto allowed = [](const AppSource& s) {
    return s.kind == AppSourceKind::ExecutionAlias || s.kind == AppSourceKind::Shortcut ||
           s.kind == AppSourceKind::Custom;
  };
  return allowed(item.source) && std::all_of(item.sources.begin(), item.sources.end(), allowed);
}

std::string hex16(std::uint64_t h) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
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

// False only when no text of the record can hold the query (or, word by word, every word).
bool may_match(const PreparedQuery& q, const PackedRange& p) {
  if ((q.mask & ~p.name_mask) == 0 || (q.mask & ~p.keyword_mask) == 0) return true;
  if (q.words.size() < 2) return false;
  const std::uint64_t all = p.name_mask | p.keyword_mask | p.context_mask;
  for (const auto& w : q.words) {
    if ((w.mask & ~all) != 0) return false;
  }
  return true;
}

// The same from a record's filter, and sharper: a name holds the whole query only when the
// title or one alias holds all its characters. `keywords_may_hit` false: a one-word query
// that is no keyword token, so that of the keyword set only technical texts can answer.
bool may_match(const PreparedQuery& q, const RecordFilter& f, bool keywords_may_hit) {
  if ((q.mask & ~f.title_mask) == 0 || (q.mask & ~f.alias_mask) == 0) return true;
  if ((q.mask & ~f.keyword_mask) == 0 && (keywords_may_hit || f.has_technical)) return true;
  if (q.words.size() < 2) return false;
  const std::uint64_t names_and_keywords = f.title_mask | f.alias_mask | f.keyword_mask;
  for (const auto& w : q.words) {
    const std::uint64_t context = w.text.size() < kShortWordBytes ? f.context_word_mask : ~std::uint64_t{0};
    if ((w.mask & ~(names_and_keywords | context)) != 0) return false;
  }
  return true;
}

// " identity=... args=..." as both trace lines write it.
void append_record_fields(std::string& line, const SearchResult& r) {
  line += " identity=";
  debug_append(line, r.identity);
  line += " sources=";
  debug_append(line, r.sources);
  line += " location=";
  debug_append(line, r.location);
  line += " launch_target=";
  debug_path(line, r.launch_target);
  line += " args=";
  debug_append(line, r.launch_arguments);
}

void trace_candidate(const SearchResult& r, const MatchScore& m) {
  std::string line = "[search] candidate title=";
  debug_append(line, r.title);
  line += " score=Some(" + debug_text(m) + ") matched=true";
  append_record_fields(line, r);
  trace_line(line);
}

void trace_result(std::size_t i, const SearchResult& r) {
  std::string line = "[search] result[" + std::to_string(i) + "] title=";
  debug_append(line, r.title);
  append_record_fields(line, r);
  line += " working_directory=";
  debug_optional_path(line, r.launch_working_directory);
  line += " launch_entries=";
  debug_append(line, r.launch_entries);
  trace_line(line);
}

// The answers of titles that several records share (PublishedIndex::title_twins), kept for one
// search by the number of the title's group. An answer without the fuzzy step holds for every
// record of the title; so does a fuzzy answer, except that "no match" may have come from a text
// given up below a floor, so it holds only where the floor is at least that high. Entries are
// small and indexed directly: a keystroke over a million file records looks up most of them.
class TwinAnswers {
 public:
  // One answer in eight bytes, or not known yet.
  class Answer {
   public:
    bool known() const { return state_ != kUnknown; }
    std::optional<MatchScore> get() const {
      if (state_ != kMatch) return std::nullopt;
      return MatchScore{match_class_, role_, quality_, strong_};
    }
    void set(const std::optional<MatchScore>& m) {
      state_ = m ? kMatch : kNoMatch;
      if (!m) return;
      quality_ = m->quality;
      match_class_ = m->match_class;
      role_ = m->role;
      strong_ = m->strong;
    }

   private:
    enum State : std::uint8_t { kUnknown, kNoMatch, kMatch };
    std::int32_t quality_ = 0;
    MatchClass match_class_ = MatchClass::EmptyQuery;
    MatchRole role_ = MatchRole::Name;
    bool strong_ = false;
    State state_ = kUnknown;
  };
  struct Entry {
    Answer exact;  // without the fuzzy step
    Answer fuzzy;  // with it
    std::int32_t fuzzy_floor = INT32_MIN;  // the floor a fuzzy "no match" was found under
    std::uint32_t search = 0;              // the entry holds only during search number `search`
  };
  // Forgets every answer at once: the entries of earlier searches count as unknown, so the
  // array is neither cleared nor allocated again.
  void clear() {
    if (!used_) return;
    used_ = false;
    if (++search_ == 0) {
      std::fill(entries_.begin(), entries_.end(), Entry{});
      search_ = 1;
    }
  }
  Entry& of(std::uint32_t group, std::uint32_t groups) {
    if (entries_.size() != groups) entries_.assign(groups, Entry{});  // another index
    used_ = true;
    Entry& e = entries_[group];
    if (e.search != search_) {
      e = Entry{};
      e.search = search_;
    }
    return e;
  }
  void prefetch(std::uint32_t group) const {
    if (group < entries_.size()) __builtin_prefetch(entries_.data() + group);
  }

 private:
  std::vector<Entry> entries_;
  bool used_ = false;
  std::uint32_t search_ = 1;
};

// The candidates of a thread's keys, where keys can point at them: a record of a block has no
// place of its own. Filled in blocks that stay from one search to the next.
class KeptCandidates {
 public:
  const ProviderResult* keep(const ProviderResult& c) {
    if (used_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<std::array<ProviderResult, kBlock>>());
    ProviderResult& slot = (*blocks_[used_ / kBlock])[used_ % kBlock];
    slot = c;
    ++used_;
    return &slot;
  }
  void clear() { used_ = 0; }

 private:
  static constexpr std::size_t kBlock = 512;
  std::vector<std::unique_ptr<std::array<ProviderResult, kBlock>>> blocks_;
  std::size_t used_ = 0;
};

// What one thread of a search found: its matcher state and its keys. The threads take the
// candidates a chunk at a time, so a thread that starts late takes less; each thread's share
// lies on cache lines of its own, since it writes to it for every candidate.
struct alignas(64) Piece {
  // Empty again for the next search; the buffers stay.
  void reset(std::size_t limit) {
    scratch.fuzzy_floor = INT32_MIN;
    twins.clear();
    best.reset(limit);
    keyed.clear();
    deferred.clear();
    shaped.clear();
    level_counts.fill(0);
    certain = 0;
    floor_cut = UINT64_MAX;
    floor = INT32_MIN;
    offered_count = 0;
    outranking = 0;
    outranking_starts = 0;
  }
  MatchScratch scratch;
  TwinAnswers twins;
  BestKeys best{0};
  KeptCandidates keyed;
  struct Deferred {
    std::size_t i;  // the candidate's number
    ProviderResult c;
    std::optional<MatchScore> without_fuzzy;
  };
  std::vector<Deferred> deferred;  // fuzzy step put off
  // Records of the primary index that can answer only fuzzily, by their title, with the most
  // their title may score: matched after the passes, the likeliest first.
  struct Shaped {
    std::size_t i;  // the candidate's number
    const SearchEngineSettings* settings;
    std::uint32_t r;
    std::int32_t most;
  };
  std::vector<Shaped> shaped;
  // How many shaped records of each level the piece holds (shape_level: the highest scores
  // first). A level is a band of scores, so that its records are read in record order.
  static constexpr std::int32_t kShapeBand = 8;
  static constexpr std::int32_t kShapeScoreMost = 511;
  static constexpr std::size_t kShapeLevels = (kShapeScoreMost + 1) / kShapeBand;
  std::array<std::uint32_t, kShapeLevels> level_counts{};
  // The fuzzy floor (Ranking::fuzzy_floor) under the cut-off it was last worked out for.
  mutable std::uint64_t floor_cut = UINT64_MAX;
  mutable std::int32_t floor = INT32_MIN;
  // Packed values of keys kept since they were last shared (Ranking::share_best).
  std::array<std::uint64_t, 16> offered{};
  std::size_t offered_count = 0;
  std::size_t certain = 0;            // keys ahead of every fuzzy answer
  std::size_t outranking = 0;         // keys ahead of every substring match or weaker
  std::size_t outranking_starts = 0;  // keys ahead of every word-start match or weaker
};

// Candidates (and put-off fuzzy steps) a thread takes at a time: small enough that a thread
// that starts late or is held up leaves the rest to the others, large enough that taking one is
// rare.
std::size_t candidates_per_chunk(std::size_t candidates, std::size_t threads) {
  return std::clamp<std::size_t>(candidates / threads / 8, 64, 1024);
}
constexpr std::size_t kDeferredPerChunk = 64;

// The pieces of the last search on this thread, kept with their buffers: the threads of the
// next search then allocate next to nothing, which matters with one heap arena for all threads.
thread_local std::vector<Piece> spare_pieces;

// The level of a shaped record that may score `most`: 0 for the highest.
std::size_t shape_level(std::int32_t most) {
  const auto band = static_cast<std::size_t>(std::clamp<std::int32_t>(most, 0, Piece::kShapeScoreMost) / Piece::kShapeBand);
  return Piece::kShapeLevels - 1 - band;
}
// The most any record of `most`'s level may score.
std::int32_t shape_level_top(std::int32_t most) {
  if (most >= Piece::kShapeScoreMost) return INT32_MAX;
  return std::max(most, 0) / Piece::kShapeBand * Piece::kShapeBand + Piece::kShapeBand - 1;
}
thread_local std::vector<Piece::Shaped> spare_shaped;

}  // namespace

std::string launch_entry_hash_hex(const LaunchEntry& entry) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto feed = [&](std::string_view bytes) {
    for (unsigned char b : bytes) {
      h ^= b;
      h *= 0x100000001b3ull;
    }
    h ^= 0xFF;
    h *= 0x100000001b3ull;
  };
  feed(app_source_name(entry.source));
  feed(path_text(entry.path));
  feed(path_text(entry.target));
  feed(entry.arguments);
  feed(entry.working_directory ? path_text(*entry.working_directory) : std::string());
  if (entry.icon) feed(debug_text(*entry.icon));
  return hex16(h);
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

// Positions of the distinct favourite ids and, for the empty root query, their stored copies.
struct Favorites {
  std::vector<FavoriteRecord> records;
  std::vector<std::pair<std::string, std::size_t>> positions;
  std::vector<const FavoriteRecord*> copies;  // into `records`
  IdTable table;
};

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

// The remembered searches of the session's engine (for an empty query), and each result id's
// position among them: its last record counts.
struct RememberedSearches {
  std::vector<EngineSearchRecord> records;
  IdTable table;
};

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
      entry->provider.with([&](std::unique_ptr<SearchProvider>& p) {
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

// The user's result order, copied so that no lock is held while matching: each category's
// position (by category value) and each plugin's.
struct OrderPositions {
  std::array<std::size_t, 12> categories;
  OrderMap plugins;
};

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

// Usage boosts, one history lock for all keys: with the boost known when a key is built, its
// final position is known at once.
struct UsageBoosts {
  IdTable table;
  std::int32_t largest = 0;
};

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

// What matching and ranking read.
struct RankInputs {
  EngineState& engine;
  const ProviderAnswer& candidates;
  const std::string& normalized;
  bool limit_results;
  bool trace;
  const Favorites& favorites;
  const RememberedSearches& remembered;
  const OrderPositions& orders;
  const KeywordSet& common;
  const UsageBoosts& boosts;
};

// Every candidate matched and keyed, on one thread or, for a large index, on several (Piece
// above), each thread with its own matcher state and its own best keys.
//
// Most candidates are ruled out before their texts are read. The fuzzy step only adds fuzzy
// name answers to candidates that have no better name match: once 256 keys are certain to
// outrank every such answer (a favourite or history position, or a name match of a substring or
// better), the fuzzy step cannot bring any other candidate into the best 256, so it is put off
// and, usually, never run. Records of the primary index that cannot match at a name start or a
// word start are likewise put off to later passes, which run only while still needed. Tracing
// lists every candidate's own match and therefore matches everything at once.
class Ranking {
 public:
  explicit Ranking(const RankInputs& in);
  Ranking(const Ranking&) = delete;
  Ranking& operator=(const Ranking&) = delete;
  ~Ranking() {
    spare_pieces = std::move(pieces_);
    spare_shaped = std::move(shaped_);
  }
  // The best 256 keys (or all), in rank order.
  std::vector<RankKey> best_keys();

 private:
  std::optional<MatchScore> match_of(Piece& piece, const ProviderResult& c, bool fuzzy) const;
  std::int32_t fuzzy_floor(const Piece& piece) const;
  std::int32_t fuzzy_floor_under(const Piece& piece, std::uint64_t cut) const;
  std::uint64_t cut_of(const Piece& piece) const;
  void add_key(Piece& piece, std::size_t i, const ProviderResult& c, std::optional<MatchScore> m,
               std::size_t favorite, std::size_t history, bool negative_bias, const RecordFilter* filter) const;
  void lower_shared_cut(std::uint64_t cut) const;
  void share_best(Piece& piece) const;
  void plan_passes();
  int pass_of(std::size_t r) const;
  bool has_position(std::size_t r) const;
  void run_pass(Piece& piece, int pass, bool may_defer) const;
  void run_deferred(Piece& piece) const;
  // Runs `share` on the search's threads, each with its own piece; the shares take their work
  // from supply_, which starts at 0.
  template <class Share>
  void run_shares(const Share& share);
  std::vector<RankKey> merged_keys();
  std::size_t total(std::size_t Piece::*count) const;
  std::pair<const TextArena*, const PackedRange*> packed_of(const ProviderResult& c) const;
  std::uint32_t twin_of(const ProviderResult& c) const;
  std::uint32_t twin_of(const RecordFilter& f, std::size_t r) const;  // record r of the primary index
  std::optional<MatchScore> fuzzy_answer(Piece& piece, const ProviderResult& c,
                                         const std::optional<MatchScore>& without_fuzzy) const;
  bool answers_by_title_alone(const RecordFilter& f) const;
  bool taken_by_shape(Piece& piece, std::size_t i, std::size_t r, const SearchEngineSettings* settings) const;
  void order_shaped();
  void run_shaped(Piece& piece) const;
  void match_title(Piece& piece, std::size_t i, std::size_t r, const SearchEngineSettings* settings,
                   bool may_defer) const;
  const RecordFilter* primary_filter(const ProviderResult& c) const;

  const RankInputs in_;  // a copy: the caller hands a temporary
  // The candidates in their order: runs of listed ones and blocks of an index's records, each
  // with the number of its first candidate.
  struct Run {
    std::size_t base = 0;
    std::size_t size = 0;
    const ProviderResult* items = nullptr;  // listed candidates, or
    const IndexBlock* block = nullptr;      // a block's records
  };
  std::vector<Run> runs_;
  std::size_t candidate_count_ = 0;
  // The index most candidates come from: its records are read through its dense arrays.
  const PublishedIndex* primary_ = nullptr;
  PreparedQuery query_;
  // The characters of the query's words, which a record of the primary index needs in its
  // reach mask to answer at all (0 when a long word may sit in any context text).
  std::uint64_t reach_needed_ = 0;
  bool global_fuzzy_ = true;
  bool may_defer_fuzzy_ = false;
  // A keyword holds a one-word query (outside CJK runs) exactly when the query is one of its
  // tokens: the whole keyword or one of its words.
  bool primary_keywords_may_hit_ = true;
  // A one-word query: a record whose title is its only text that can answer it answers as the
  // records with the same title do.
  bool twins_answer_alike_ = false;
  // A one-word query of a few characters: a record whose title is all that can answer it is
  // passed over, unread, when the title's shape says it cannot hold the query whole and cannot
  // score what the best keys demand.
  bool shapes_bound_ = false;
  FuzzyMatcher::NeedleShape needle_shape_;
  // A one-word query and no favourite or history position: a record whose title alone can answer
  // is matched on its title straight away.
  bool titles_alone_ = false;
  std::vector<Piece> pieces_;
  // The passes over the primary index (plan_passes).
  const PublishedIndex* narrowed_ = nullptr;
  std::vector<std::uint64_t> word_starts_;
  std::vector<std::uint64_t> name_starts_;  // empty: no pass of its own
  bool few_word_starts_ = false;            // fewer records than 256 match at a word start
  // The next chunk of the current run's work, taken by the threads in turn.
  struct alignas(64) Supply {
    std::atomic<std::size_t> next{0};
  };
  mutable Supply supply_;
  // The lowest cut-off of the threads' best keys (BestKeys::cut): a key above it is beaten by
  // 256 keys of one thread, so no thread keeps it, and a fuzzy answer below the floor it sets
  // need not be scored.
  alignas(64) mutable std::atomic<std::uint64_t> shared_cut_{UINT64_MAX};
  // The packed values of the 256 best keys offered by all pieces together (a max-heap), fed a
  // few at a time: its largest is a cut-off for every piece as soon as the pieces hold 256 keys
  // between them, long before any one of them does.
  struct SharedBest {
    std::mutex lock;
    std::vector<std::uint64_t> heap;
  };
  mutable SharedBest shared_best_;
  // The put-off fuzzy steps of all pieces, one after the other: where each piece's steps begin.
  struct DeferredSpan {
    const Piece::Deferred* items;
    std::size_t begin;
  };
  std::vector<DeferredSpan> deferred_spans_;
  std::size_t deferred_count_ = 0;
  // Every piece's shaped records that may still be among the best, the likeliest first.
  std::vector<Piece::Shaped> shaped_;
};

Ranking::Ranking(const RankInputs& in) : in_(in) {
  const ProviderAnswer& pool = in.candidates;
  std::size_t next = 0;  // the first listed candidate not yet in a run
  auto add_items = [&](std::size_t end) {
    if (end > next) runs_.push_back({candidate_count_, end - next, pool.items.data() + next, nullptr});
    candidate_count_ += end - next;
    next = end;
  };
  for (const IndexBlock& b : pool.blocks) {
    add_items(b.at);
    if (b.size() != 0) runs_.push_back({candidate_count_, b.size(), nullptr, &b});
    candidate_count_ += b.size();
  }
  add_items(pool.items.size());
  // The first published candidate's index.
  for (const Run& run : runs_) {
    if (run.block) {
      primary_ = run.block->index;
      break;
    }
    const ProviderResult* end = run.items + run.size;
    const ProviderResult* c = std::find_if(run.items, end, [](const ProviderResult& item) { return item.prepared; });
    if (c != end) {
      primary_ = c->prepared->owner;
      break;
    }
  }
  query_ = prepare_query(in.normalized, in.common);
  for (const auto& w : query_.words) {
    if (query_.words.size() >= 2 && w.text.size() >= kShortWordBytes) {
      reach_needed_ = 0;
      break;
    }
    reach_needed_ |= w.mask;
  }
  global_fuzzy_ = in.engine.fuzzy_search;
  may_defer_fuzzy_ = in.limit_results && !in.trace && global_fuzzy_;
  primary_keywords_may_hit_ = !primary_ || query_.words.size() != 1 || query_.cjk >= 2 ||
                              primary_->token_ids.find(query_.text) != primary_->token_ids.end();
  twins_answer_alike_ = primary_ && !query_.text.empty() && query_.words.size() < 2;
  const bool one_word = primary_ && !in.trace && query_.words.size() == 1 && query_.words[0].text == query_.text;
  shapes_bound_ = one_word && in.limit_results && FuzzyMatcher::shape_needle(query_.needle, needle_shape_);
  titles_alone_ = one_word && in.favorites.table.empty() && in.remembered.table.empty();
  const std::size_t piece_count = in.trace || !in.limit_results ? 1 : search_thread_count(candidate_count_);
  // Woken now, the helpers are awake when the first pass comes.
  wake_search_helpers(piece_count - 1);
  pieces_ = std::move(spare_pieces);
  pieces_.resize(piece_count);
  for (Piece& piece : pieces_) piece.reset(in.limit_results ? kSearchResultLimit : 0);
  plan_passes();
}

template <class Share>
void Ranking::run_shares(const Share& share) {
  supply_.next.store(0, std::memory_order_relaxed);
  const std::function<void(std::size_t)> on_thread = [&](std::size_t slot) { share(pieces_[slot]); };
  run_search_shares(pieces_.size(), on_thread);
}

std::size_t Ranking::total(std::size_t Piece::*count) const {
  std::size_t sum = 0;
  for (const auto& piece : pieces_) sum += piece.*count;
  return sum;
}

// Where a published candidate's texts are, found for records of the primary index without
// reading the record.
std::pair<const TextArena*, const PackedRange*> Ranking::packed_of(const ProviderResult& c) const {
  const std::size_t r = primary_ ? primary_->position_of(c.prepared) : 0;
  if (primary_ && r < primary_->prepared.size()) return {&primary_->arena, &primary_->texts[r]};
  return {&c.prepared->owner->arena, &c.prepared->texts()};
}

const RecordFilter* Ranking::primary_filter(const ProviderResult& c) const {
  const std::size_t r = primary_ ? primary_->position_of(c.prepared) : 0;
  return primary_ && r < primary_->prepared.size() ? &primary_->filters[r] : nullptr;
}

// The group of the candidate's title, when the title is shared and is all that can answer the
// query: no alias, keyword or technical text holds a character (an empty text answers no query
// with text; context answers only word by word).
std::uint32_t Ranking::twin_of(const ProviderResult& c) const {
  if (!twins_answer_alike_ || !c.prepared) return PublishedIndex::kNoTwin;
  const std::size_t r = primary_->position_of(c.prepared);
  if (r >= primary_->prepared.size()) return PublishedIndex::kNoTwin;
  return twin_of(primary_->filters[r], r);
}

std::uint32_t Ranking::twin_of(const RecordFilter& f, std::size_t r) const {
  if (!twins_answer_alike_ || f.alias_mask != 0 || f.keyword_mask != 0) return PublishedIndex::kNoTwin;
  return primary_->title_twins[r];
}

// Of a record of the primary index that passed may_match: no alias holds every character of the
// query and no keyword or technical text can answer it.
bool Ranking::answers_by_title_alone(const RecordFilter& f) const {
  const std::uint64_t mask = query_.mask;
  return (mask & ~f.alias_mask) != 0 && ((mask & ~f.keyword_mask) != 0 || (!primary_keywords_may_hit_ && !f.has_technical));
}

// Whether record r (candidate i), whose title is its only text that can answer
// (answers_by_title_alone), is left to its title's shape: when the title cannot hold the query
// whole, it has no answer above a fuzzy one, so it is passed over (no fuzzy step, or a fuzzy
// answer below the floor the matcher would be given) or put off to run_shaped.
bool Ranking::taken_by_shape(Piece& piece, std::size_t i, std::size_t r, const SearchEngineSettings* settings) const {
  const FuzzyMatcher::Shape& shape = primary_->filters[r].title_shape;
  if (FuzzyMatcher::may_hold_whole(shape, needle_shape_)) return false;
  if (!(settings->respect_global_fuzzy_search && global_fuzzy_)) return true;
  if (has_position(r)) return false;
  const std::int32_t most = FuzzyMatcher::most(shape, needle_shape_);
  const std::int64_t floor = std::int64_t{fuzzy_floor(piece)} - kTitleBonus;
  if (floor > 0 && most < floor) return true;
  piece.shaped.push_back({i, settings, static_cast<std::uint32_t>(r), most});
  ++piece.level_counts[shape_level(most)];
  return true;
}

// All pieces' shaped records that may still reach the best keys, into shaped_ by what they may
// score, highest first, in record order within a score: a counting sort on the counts the pieces
// kept, each piece's records placed by a thread of the search.
void Ranking::order_shaped() {
  shaped_ = std::move(spare_shaped);
  shaped_.clear();
  std::size_t total_shaped = 0;
  std::int64_t floor = INT64_MIN;
  for (const Piece& piece : pieces_) {
    total_shaped += piece.shaped.size();
    floor = std::max<std::int64_t>(floor, std::int64_t{fuzzy_floor(piece)} - kTitleBonus);
  }
  if (total_shaped == 0) return;
  // Levels from the highest score down, to the last one that may still reach the floor.
  const std::size_t levels =
      floor <= 0 ? Piece::kShapeLevels : shape_level(static_cast<std::int32_t>(std::min<std::int64_t>(floor, INT32_MAX))) + 1;
  std::uint32_t sum = 0;
  for (std::size_t l = 0; l < levels; ++l) {
    for (Piece& piece : pieces_) {
      const std::uint32_t here = piece.level_counts[l];
      piece.level_counts[l] = sum;  // from now on where the piece's next record of the level goes
      sum += here;
    }
  }
  shaped_.resize(sum);
  auto place = [&](Piece& piece) {
    for (const Piece::Shaped& s : piece.shaped) {
      const std::size_t l = shape_level(s.most);
      if (l < levels) shaped_[piece.level_counts[l]++] = s;
    }
  };
  if (pieces_.size() == 1) {
    place(pieces_[0]);
    return;
  }
  run_shares([&](Piece&) {
    for (std::size_t p = supply_.next.fetch_add(1); p < pieces_.size(); p = supply_.next.fetch_add(1)) place(pieces_[p]);
  });
}

// The fuzzy step of the shaped records, the likeliest first: once one's level cannot reach a
// piece's floor, no later one can, and the step ends for every thread. Each match reads three
// places of its record, each known only from the one before, so those are asked for ahead.
void Ranking::run_shaped(Piece& piece) const {
  constexpr bool kNeverDemoted = false;  // shaped only without a negative bias
  constexpr bool kWithFuzzy = true;
  constexpr std::size_t kRangeAhead = 8;
  constexpr std::size_t kEntryAhead = 4;
  constexpr std::size_t kBytesAhead = 2;
  const std::size_t count = shaped_.size();
  const PublishedIndex& index = *primary_;
  for (;;) {
    const std::size_t begin = supply_.next.fetch_add(kDeferredPerChunk, std::memory_order_relaxed);
    if (begin >= count) break;
    const std::size_t end = std::min(count, begin + kDeferredPerChunk);
    for (std::size_t j = begin; j < end; ++j) {
      if (j + kRangeAhead < end) {
        __builtin_prefetch(&index.texts[shaped_[j + kRangeAhead].r]);
        __builtin_prefetch(&index.filters[shaped_[j + kRangeAhead].r]);
      }
      if (j + kEntryAhead < end) __builtin_prefetch(&index.arena.texts[index.texts[shaped_[j + kEntryAhead].r].begin]);
      if (j + kBytesAhead < end) {
        const PackedText& title = index.arena.texts[index.texts[shaped_[j + kBytesAhead].r].begin];
        __builtin_prefetch(index.arena.bytes.data() + title.offset);
      }
      const Piece::Shaped& s = shaped_[j];
      const std::int32_t floor = fuzzy_floor(piece);  // shaped only without a position
      const std::int64_t title_floor = std::int64_t{floor} - kTitleBonus;
      if (title_floor > 0 && s.most < title_floor) {
        if (shape_level_top(s.most) >= title_floor) continue;
        supply_.next.store(count, std::memory_order_relaxed);
        return;
      }
      piece.scratch.fuzzy_floor = floor;
      const ProviderResult c = index.candidate(s.r, s.settings);
      // The title cannot hold the query whole, so without the fuzzy step the record has no answer.
      const std::optional<MatchScore> m = twin_of(index.filters[s.r], s.r) == PublishedIndex::kNoTwin
                                              ? add_fuzzy_names(query_, index.arena, index.texts[s.r], std::nullopt, piece.scratch)
                                              : match_of(piece, c, kWithFuzzy);
      add_key(piece, s.i, c, m, kNoPosition, kNoPosition, kNeverDemoted, &index.filters[s.r]);
    }
  }
}

// Record r (candidate i) of the primary index, whose title alone can answer, without a position
// and without a negative bias: as match_passed matches it.
void Ranking::match_title(Piece& piece, std::size_t i, std::size_t r, const SearchEngineSettings* settings,
                          bool may_defer) const {
  const bool fuzzy = settings->respect_global_fuzzy_search && global_fuzzy_;
  const bool defer = may_defer && fuzzy;
  if (fuzzy && !defer) piece.scratch.fuzzy_floor = fuzzy_floor(piece);
  const PackedText& title = primary_->arena.texts[primary_->texts[r].begin];
  std::optional<MatchScore> m =
      match_title_alone(query_, primary_->arena, title, MatchOptions{.fuzzy = fuzzy && !defer}, piece.scratch);
  const ProviderResult c = primary_->candidate(static_cast<std::uint32_t>(r), settings);
  if (defer && !(m && m->role == MatchRole::Name && m->match_class >= MatchClass::Substring)) {
    piece.deferred.push_back({i, c, m});
    return;
  }
  constexpr bool kNeverDemoted = false;
  add_key(piece, i, c, m, kNoPosition, kNoPosition, kNeverDemoted, &primary_->filters[r]);
}

std::optional<MatchScore> Ranking::match_of(Piece& piece, const ProviderResult& c, bool fuzzy) const {
  MatchScratch& scratch = piece.scratch;
  if (const std::uint32_t twin = twin_of(c); twin != PublishedIndex::kNoTwin) {
    TwinAnswers::Entry& known = piece.twins.of(twin, primary_->twin_groups);
    if (!fuzzy && known.exact.known()) return known.exact.get();
    if (fuzzy && known.fuzzy.known()) {
      std::optional<MatchScore> m = known.fuzzy.get();
      if (m || scratch.fuzzy_floor >= known.fuzzy_floor) return m;
    }
    auto [arena, texts] = packed_of(c);
    std::optional<MatchScore> m = match_packed(query_, *arena, *texts, MatchOptions{.fuzzy = fuzzy}, scratch);
    if (fuzzy) {
      known.fuzzy.set(m);
      known.fuzzy_floor = scratch.fuzzy_floor;
    } else {
      known.exact.set(m);
    }
    return m;
  }
  if (c.prepared) {
    // Prepared texts stand for the record's own: the large record stays untouched.
    auto [arena, texts] = packed_of(c);
    const bool keywords_may_hit = !primary_ || arena != &primary_->arena || primary_keywords_may_hit_;
    return match_packed(query_, *arena, *texts, MatchOptions{.fuzzy = fuzzy}, scratch,
                        keywords_may_hit ? KeywordHint::MayHold : KeywordHint::HoldsNone);
  }
  const SearchResult& r = *c.result;
  return match_candidate(query_, r.title, r.aliases, r.metadata.keywords, r.metadata.context, r.metadata.technical,
                         nullptr, MatchOptions{.fuzzy = fuzzy}, scratch);
}

// A fuzzy answer (a name match of MatchClass::FuzzyOrMetadata) of a candidate without a position
// whose score stays below what the piece's best keys already demand never enters them: the
// matcher may give it up. Any other answer of that candidate ranks no higher, so it is dropped as
// well. Tracing lists every candidate's own answer, so it gives nothing up.
inline std::int32_t Ranking::fuzzy_floor(const Piece& piece) const {
  const std::uint64_t cut = cut_of(piece);
  return cut == piece.floor_cut ? piece.floor : fuzzy_floor_under(piece, cut);
}

std::int32_t Ranking::fuzzy_floor_under(const Piece& piece, std::uint64_t cut) const {
  const std::int64_t need = BestKeys::least_score_under(cut, MatchRole::Name, MatchClass::FuzzyOrMetadata);
  piece.floor_cut = cut;
  piece.floor = in_.trace || need <= INT32_MIN
                    ? INT32_MIN
                    : static_cast<std::int32_t>(std::min<std::int64_t>(need - in_.boosts.largest, INT32_MAX));
  return piece.floor;
}

// The piece's cut-off or a lower one another thread has reached.
inline std::uint64_t Ranking::cut_of(const Piece& piece) const {
  return std::min(piece.best.cut(), shared_cut_.load(std::memory_order_relaxed));
}

// `negative_bias` false: the record cannot be a demoted entry, so without a match it has no key.
// `filter`: the candidate's record filter when it is of the primary index, so that a key that
// cannot be among the best is dropped without reading the record.
void Ranking::add_key(Piece& piece, std::size_t i, const ProviderResult& c, std::optional<MatchScore> m,
                      std::size_t favorite, std::size_t history, bool negative_bias, const RecordFilter* filter) const {
  if (!m && !negative_bias) return;
  if (in_.trace && m) trace_candidate(candidate_record(c), *m);
  const bool demoted = negative_bias && is_demoted_engine_entry(in_.engine, candidate_record(c));
  if (demoted) m = kDemotedMatch;
  if (!m) return;
  const auto& category_positions = in_.orders.categories;
  auto cat = static_cast<std::size_t>(filter ? filter->category : c.prepared ? c.prepared->category : c.result->category);
  std::size_t category = cat < category_positions.size() ? category_positions[cat] : kNoPosition;
  std::size_t plugin = kNoPosition;
  const bool custom = filter        ? filter->custom_source
                      : c.prepared ? c.prepared->custom_source
                                   : c.result->source.is_custom();
  const OrderMap& plugin_order = in_.orders.plugins;
  if (custom && !plugin_order.empty()) {
    std::string_view text = candidate_source(c).text;
    if (text.substr(0, 7) == "plugin:") {
      auto it = plugin_order.find(std::string(text.substr(7)));
      if (it != plugin_order.end()) plugin = it->second;
    }
  }
  const bool positioned = favorite != kNoPosition || history != kNoPosition;
  const bool outranks_fuzzy = m->role == MatchRole::Name && m->match_class >= MatchClass::Substring;
  piece.certain += positioned || outranks_fuzzy;
  piece.outranking += positioned || (outranks_fuzzy && m->match_class >= MatchClass::WordStart);
  piece.outranking_starts += positioned || (outranks_fuzzy && m->match_class >= MatchClass::Prefix);
  RankKey key = make_coarse_key_fields(c, i, *m, demoted, favorite, history, category, plugin);
  const IdTable& boost_table = in_.boosts.table;
  if (!boost_table.empty()) {
    std::size_t b = boost_table.find(candidate_id_hash(c), candidate_id(c));
    if (b != kNoPosition) {
      std::int64_t s = static_cast<std::int64_t>(key.quality) + static_cast<std::int64_t>(b);
      key.score = static_cast<std::int32_t>(std::min<std::int64_t>(s, INT32_MAX));
    }
  }
  if (!piece.best.may_keep(key)) return;
  if (pieces_.size() > 1 && coarse_rank(key) > shared_cut_.load(std::memory_order_relaxed)) return;
  key.candidate = piece.keyed.keep(c);
  complete_key_fields(key);
  piece.best.add(key);
  if (pieces_.size() > 1) {
    // Shared only until the piece holds 256 keys of its own: from then on its own cut-off bounds
    // the others through shared_cut_.
    const std::uint64_t own = piece.best.cut();
    lower_shared_cut(own);
    if (own != UINT64_MAX) return;
    piece.offered[piece.offered_count++] = coarse_rank(key);
    if (piece.offered_count == piece.offered.size()) share_best(piece);
  }
}

void Ranking::lower_shared_cut(std::uint64_t cut) const {
  std::uint64_t shared = shared_cut_.load(std::memory_order_relaxed);
  while (cut < shared && !shared_cut_.compare_exchange_weak(shared, cut, std::memory_order_relaxed)) {
  }
}

// The piece's keys offered since last time, into the pieces' common best.
void Ranking::share_best(Piece& piece) const {
  std::uint64_t cut = UINT64_MAX;
  {
    const std::lock_guard<std::mutex> hold(shared_best_.lock);
    std::vector<std::uint64_t>& heap = shared_best_.heap;
    for (std::size_t k = 0; k < piece.offered_count; ++k) {
      const std::uint64_t value = piece.offered[k];
      if (heap.size() < kSearchResultLimit) {
        heap.push_back(value);
        std::push_heap(heap.begin(), heap.end());
      } else if (value < heap.front()) {
        std::pop_heap(heap.begin(), heap.end());
        heap.back() = value;
        std::push_heap(heap.begin(), heap.end());
      }
    }
    if (heap.size() == kSearchResultLimit) cut = heap.front();
  }
  piece.offered_count = 0;
  lower_shared_cut(cut);
}

// A record none of whose names has a word starting with the query (for a long query, with its
// first eight bytes) matches at best as a substring, and one none of whose names starts with it
// at best at a word start. Such records are put off; once 256 keys certainly outrank them (a
// position, or a name match of a higher class) none of them can reach the best 256. Two CJK
// characters match as a word anywhere, so they take the full pass. When too few records are
// listed to reach 256, one pass over all is quicker.
void Ranking::plan_passes() {
  if (!primary_ || !in_.limit_results || in_.trace || query_.text.empty() || query_.cjk >= 2) return;
  const std::size_t others = candidate_count_ > primary_->size() ? candidate_count_ - primary_->size() : 0;
  const std::size_t beside = others + in_.favorites.positions.size() + in_.remembered.records.size();
  auto [first, last] = primary_->word_start_records_for(query_.text);
  few_word_starts_ = static_cast<std::size_t>(last - first) + beside < kSearchResultLimit;
  if (few_word_starts_) return;
  auto mark = [&](std::vector<std::uint64_t>& bits, const std::uint32_t* from, const std::uint32_t* to) {
    bits.assign((primary_->prepared.size() + 63) / 64, 0);
    for (const std::uint32_t* r = from; r != to; ++r) bits[*r >> 6] |= std::uint64_t{1} << (*r & 63);
  };
  narrowed_ = primary_;
  mark(word_starts_, first, last);
  auto [name_first, name_last] = primary_->name_start_records_for(query_.text);
  // A pass of its own costs a walk over every candidate: only when it most likely suffices,
  // which the count tells for a query of at most eight bytes.
  if (query_.text.size() <= 8 && static_cast<std::size_t>(name_last - name_first) + beside >= 2 * kSearchResultLimit) {
    mark(name_starts_, name_first, name_last);
  }
}

// The pass of record `r` of the primary index: 0 for a name that starts with the query or a
// favourite or history position, 1 for a word that does, 2 for the others. Without a pass for
// name starts, 0 takes those of 1.
int Ranking::pass_of(std::size_t r) const {
  const auto listed = [r](const std::vector<std::uint64_t>& bits) { return ((bits[r >> 6] >> (r & 63)) & 1) != 0; };
  if (!name_starts_.empty() && listed(name_starts_)) return 0;
  const int found = listed(word_starts_) ? (name_starts_.empty() ? 0 : 1) : 2;
  return found != 0 && has_position(r) ? 0 : found;
}

// Whether record r of the primary index is a favourite or has a history position.
bool Ranking::has_position(std::size_t r) const {
  const IdTable& favorites = in_.favorites.table;
  const IdTable& history = in_.remembered.table;
  if (favorites.empty() && history.empty()) return false;
  const std::uint64_t id_hash = primary_->prepared[r].id_hash;
  const std::string_view id = primary_->store->id(r);
  return favorites.find(id_hash, id) != kNoPosition || history.find(id_hash, id) != kNoPosition;
}

// Pass 0 matches every candidate not put off; passes 1 and 2 the others while still needed.
void Ranking::run_pass(Piece& piece, int pass, bool may_defer) const {
  const IdTable& favorite_table = in_.favorites.table;
  const IdTable& history_table = in_.remembered.table;
  // Candidates that pass the filter are matched a few at a time: each match reads three places
  // of its record (its text places, their entries, their bytes), each known only from the one
  // before, so those are asked for ahead of the candidates before them.
  struct Passed {
    std::size_t i;  // the candidate's number
    ProviderResult c;
    std::size_t r;  // its record in the primary index
    bool in_primary;
    bool negative_bias;
    std::uint32_t twin;  // the group whose answer it shares, or kNoTwin
    bool by_title;       // matched on its title alone (match_title)
  };
  std::array<Passed, 16> passed;
  std::size_t passed_count = 0;
  auto match_passed = [&](const Passed& p) {
    if (p.by_title) {
      match_title(piece, p.i, p.r, p.c.settings, may_defer);
      return;
    }
    const ProviderResult& c = p.c;
    std::size_t favorite = kNoPosition;
    std::size_t history = kNoPosition;
    if (!favorite_table.empty() || !history_table.empty()) {
      std::uint64_t id_hash = candidate_id_hash(c);
      favorite = favorite_table.find(id_hash, candidate_id(c));
      history = history_table.find(id_hash, candidate_id(c));
    }
    const bool fuzzy = c.settings->respect_global_fuzzy_search && global_fuzzy_;
    const bool defer = may_defer && fuzzy && !p.negative_bias && favorite == kNoPosition && history == kNoPosition;
    if (fuzzy && !defer) {
      piece.scratch.fuzzy_floor = favorite == kNoPosition && history == kNoPosition ? fuzzy_floor(piece) : INT32_MIN;
    }
    std::optional<MatchScore> m = match_of(piece, c, fuzzy && !defer);
    if (defer && !(m && m->role == MatchRole::Name && m->match_class >= MatchClass::Substring)) {
      piece.deferred.push_back({p.i, c, m});
      return;
    }
    add_key(piece, p.i, c, m, favorite, history, p.negative_bias, p.in_primary ? &primary_->filters[p.r] : nullptr);
  };
  auto match_all_passed = [&] {
    constexpr std::size_t kEntriesAhead = 6;
    constexpr std::size_t kBytesAhead = 3;
    // A record that shares its title's answer reads that answer instead, mostly.
    for (std::size_t j = 0; j < passed_count; ++j) {
      if (j + kEntriesAhead < passed_count && passed[j + kEntriesAhead].in_primary) {
        const Passed& ahead = passed[j + kEntriesAhead];
        if (ahead.twin != PublishedIndex::kNoTwin) {
          piece.twins.prefetch(ahead.twin);
        } else {
          __builtin_prefetch(primary_->arena.texts.data() + primary_->texts[ahead.r].begin);
        }
      }
      if (j + kBytesAhead < passed_count && passed[j + kBytesAhead].in_primary &&
          passed[j + kBytesAhead].twin == PublishedIndex::kNoTwin) {
        const PackedText& title = primary_->arena.texts[primary_->texts[passed[j + kBytesAhead].r].begin];
        __builtin_prefetch(primary_->arena.bytes.data() + title.offset);
      }
      match_passed(passed[j]);
    }
    passed_count = 0;
  };
  // Without a first pass, the first eighth of the candidates tells the same (a thread's share
  // of the certain keys, after an eighth of its share of candidates, counts for all threads).
  const std::size_t piece_count = pieces_.size();
  const std::size_t count = candidate_count_;
  std::size_t checkpoint_after = narrowed_ ? kNoPosition : count / piece_count / 8;  // candidates walked
  std::size_t checkpoint = kNoPosition;
  // The filter loops read these for every candidate: held here, not reread through `this`
  // after every store.
  const PublishedIndex* const index = primary_;
  const std::size_t index_size = index ? index->prepared.size() : 0;
  const RecordFilter* const filters = index ? index->filters.data() : nullptr;
  const std::uint64_t* const reach = index ? index->reach_masks.data() : nullptr;
  const std::uint64_t reach_needed = reach_needed_;
  const bool sparse_filters = std::popcount(reach_needed) >= 3;
  const bool narrowing = narrowed_ != nullptr;
  const bool keywords_may_hit = primary_keywords_may_hit_;
  const bool shapes_bound = shapes_bound_;
  const bool titles_alone = titles_alone_;
  const PreparedQuery& query = query_;
  // Most published records cannot hold the query's characters: they are skipped before their
  // texts are touched. A record with a negative bias may still be a demoted entry.
  auto consider_primary = [&](std::size_t i, std::size_t r, const SearchEngineSettings* settings) {
    if (i == checkpoint && piece.certain * 8 * piece_count < kSearchResultLimit) may_defer = false;
    if ((reach_needed & ~reach[r]) != 0) return;
    if (narrowing && pass_of(r) != pass) return;
    const RecordFilter& f = filters[r];
    if (!f.negative_bias && !may_match(query, f, keywords_may_hit)) return;
    const bool title_alone = (shapes_bound || titles_alone) && !f.negative_bias && answers_by_title_alone(f);
    if (shapes_bound && title_alone && taken_by_shape(piece, i, r, settings)) return;
    const std::uint32_t twin = twin_of(f, r);
    if (twin == PublishedIndex::kNoTwin) __builtin_prefetch(&index->texts[r]);
    passed[passed_count++] = {i,    index->candidate(static_cast<std::uint32_t>(r), settings),
                              r,    true,
                              f.negative_bias, twin,
                              titles_alone && title_alone && twin == PublishedIndex::kNoTwin};
    if (passed_count == passed.size()) match_all_passed();
  };
  const std::size_t chunk = candidates_per_chunk(count, piece_count);
  for (;;) {
    const std::size_t begin = supply_.next.fetch_add(chunk, std::memory_order_relaxed);
    if (begin >= count) break;
    const std::size_t end = std::min(count, begin + chunk);
    if (checkpoint_after < end - begin) {
      checkpoint = begin + checkpoint_after;
      checkpoint_after = kNoPosition;
    } else if (checkpoint_after != kNoPosition) {
      checkpoint_after -= end - begin;
    }
    for (const Run& run : runs_) {
      const std::size_t from = std::max(begin, run.base);
      const std::size_t to = std::min(end, run.base + run.size);
      if (from >= to) continue;
      // The records of a block of the primary index: straight from the group's positions.
      if (run.block && run.block->index == index) {
        const std::uint32_t* records = run.block->first + (from - run.base);
        const SearchEngineSettings* settings = run.block->settings;
        if (!sparse_filters) {
          for (std::size_t i = from; i < to; ++i) consider_primary(i, *records++, settings);
          continue;
        }
        // Few records hold the query's characters, and their filters are read in order but with
        // gaps the processor does not foresee: each is asked for some records ahead.
        constexpr std::size_t kFilterAhead = 32;
        for (std::size_t i = from; i < to; ++i, ++records) {
          if (i + kFilterAhead < to && (reach_needed & ~reach[records[kFilterAhead]]) == 0) {
            __builtin_prefetch(filters + records[kFilterAhead]);
          }
          consider_primary(i, *records, settings);
        }
        continue;
      }
      for (std::size_t i = from; i < to; ++i) {
        const ProviderResult c = run.items ? run.items[i - run.base]
                                           : run.block->index->candidate(run.block->first[i - run.base], run.block->settings);
        const std::size_t r = index ? index->position_of(c.prepared) : 0;
        if (r < index_size) {
          consider_primary(i, r, c.settings);
          continue;
        }
        if (i == checkpoint && piece.certain * 8 * piece_count < kSearchResultLimit) may_defer = false;
        if (narrowing && pass != 0) continue;
        const bool negative_bias = (c.prepared ? c.prepared->ranking_bias : c.result->ranking_bias) < 0;
        if (c.prepared && !negative_bias && !may_match(query, c.prepared->texts())) continue;
        passed[passed_count++] = {i, c, r, false, negative_bias, PublishedIndex::kNoTwin, false};
        if (passed_count == passed.size()) match_all_passed();
      }
    }
  }
  match_all_passed();
}

// The put-off fuzzy step, for the candidates the passes put off. A thread takes any piece's
// steps; the keys go to its own piece.
void Ranking::run_deferred(Piece& piece) const {
  // Put off only without a negative bias, so never a demoted entry.
  constexpr bool kNeverDemoted = false;
  std::size_t span = 0;  // the chunks a thread takes only go up
  for (;;) {
    const std::size_t begin = supply_.next.fetch_add(kDeferredPerChunk, std::memory_order_relaxed);
    if (begin >= deferred_count_) break;
    const std::size_t end = std::min(deferred_count_, begin + kDeferredPerChunk);
    for (std::size_t j = begin; j < end; ++j) {
      while (deferred_spans_[span + 1].begin <= j) ++span;
      const Piece::Deferred& d = deferred_spans_[span].items[j - deferred_spans_[span].begin];
      piece.scratch.fuzzy_floor = fuzzy_floor(piece);  // put off only without a position
      std::optional<MatchScore> m = fuzzy_answer(piece, d.c, d.without_fuzzy);
      add_key(piece, d.i, d.c, m, kNoPosition, kNoPosition, kNeverDemoted, primary_filter(d.c));
    }
  }
}

// The answer with the fuzzy step of a candidate whose answer without it is known.
std::optional<MatchScore> Ranking::fuzzy_answer(Piece& piece, const ProviderResult& c,
                                                const std::optional<MatchScore>& without_fuzzy) const {
  constexpr bool kWithFuzzy = true;
  if (!c.prepared || query_.text.empty() || twin_of(c) != PublishedIndex::kNoTwin) {
    return match_of(piece, c, kWithFuzzy);
  }
  auto [arena, texts] = packed_of(c);
  return add_fuzzy_names(query_, *arena, *texts, without_fuzzy, piece.scratch);
}

std::vector<RankKey> Ranking::best_keys() {
  // Whether a pass runs is decided over all pieces at once, as for one piece.
  for (int pass = 0; pass < 3; ++pass) {
    // Few word-start matches mostly mean few substring matches as well, and so a fuzzy step.
    bool may_defer = may_defer_fuzzy_ && !few_word_starts_;
    if (pass == 1) {
      if (name_starts_.empty()) continue;
      if (total(&Piece::outranking_starts) >= kSearchResultLimit) break;
    }
    if (pass == 2) {
      if (!narrowed_ || total(&Piece::outranking) >= kSearchResultLimit) break;
      // With few certain keys so far the fuzzy step will most likely run: run it while the
      // record is at hand. Either way the answer is the same.
      may_defer = may_defer_fuzzy_ && total(&Piece::certain) >= kSearchResultLimit / 2;
    }
    run_shares([&](Piece& piece) { run_pass(piece, pass, may_defer); });
  }
  // The put-off fuzzy step, when fewer than 256 keys certainly outrank its answers.
  if (total(&Piece::certain) < kSearchResultLimit) {
    deferred_spans_.clear();
    deferred_count_ = 0;
    for (const Piece& piece : pieces_) {
      deferred_spans_.push_back({piece.deferred.data(), deferred_count_});
      deferred_count_ += piece.deferred.size();
    }
    deferred_spans_.push_back({nullptr, deferred_count_});
    run_shares([&](Piece& piece) { run_deferred(piece); });
    order_shaped();
    if (!shaped_.empty()) run_shares([&](Piece& piece) { run_shaped(piece); });
  }
  std::vector<RankKey> keys = merged_keys();
  if (pieces_.size() > 1) rest_search_helpers();
  return keys;
}

// Every key among the best of all is among the best of its piece, and the order is total, so
// the merged answer is that of one piece.
std::vector<RankKey> Ranking::merged_keys() {
  if (pieces_.size() == 1) return pieces_[0].best.sort_best(UINT64_MAX);
  // No key whose packed value is above the 256th smallest of all pieces' best can be among the
  // best 256 (coarse_rank never contradicts the order): each piece keeps only those, sorted on
  // a thread, and the sorted lists are merged.
  std::vector<std::uint64_t> packed;
  for (const Piece& piece : pieces_) {
    packed.insert(packed.end(), piece.best.best_packed().begin(), piece.best.best_packed().end());
  }
  std::uint64_t cut = UINT64_MAX;
  if (packed.size() >= kSearchResultLimit) {
    std::nth_element(packed.begin(), packed.begin() + (kSearchResultLimit - 1), packed.end());
    cut = packed[kSearchResultLimit - 1];
  }
  std::array<const std::vector<RankKey>*, kSearchThreadsMost> sorted{};
  run_shares([&](Piece&) {
    for (std::size_t p = supply_.next.fetch_add(1); p < pieces_.size(); p = supply_.next.fetch_add(1)) {
      sorted[p] = &pieces_[p].best.sort_best(cut);
    }
  });
  // The lists' first keys in a heap, the best on top.
  std::array<std::size_t, kSearchThreadsMost> next{};
  std::array<std::size_t, kSearchThreadsMost> heads{};
  std::size_t head_count = 0;
  const auto after = [&](std::size_t a, std::size_t b) { return rank_before((*sorted[b])[next[b]], (*sorted[a])[next[a]]); };
  for (std::size_t p = 0; p < pieces_.size(); ++p) {
    if (!sorted[p]->empty()) heads[head_count++] = p;
  }
  std::make_heap(heads.begin(), heads.begin() + head_count, after);
  std::vector<RankKey> keys;
  keys.reserve(kSearchResultLimit);
  while (keys.size() < kSearchResultLimit && head_count > 0) {
    std::pop_heap(heads.begin(), heads.begin() + head_count, after);
    const std::size_t p = heads[head_count - 1];
    keys.push_back((*sorted[p])[next[p]++]);
    if (next[p] == sorted[p]->size()) {
      --head_count;
    } else {
      std::push_heap(heads.begin(), heads.begin() + head_count, after);
    }
  }
  return keys;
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
