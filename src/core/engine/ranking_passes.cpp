#include "core/engine/ranking_p.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace vemra::engine::ranking {
namespace {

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

}  // namespace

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
inline int Ranking::pass_of(std::size_t r) const {
  const auto listed = [r](const std::vector<std::uint64_t>& bits) { return ((bits[r >> 6] >> (r & 63)) & 1) != 0; };
  if (!name_starts_.empty() && listed(name_starts_)) return 0;
  const int found = listed(word_starts_) ? (name_starts_.empty() ? 0 : 1) : 2;
  return found != 0 && has_position(r) ? 0 : found;
}

// One thread's walk over the candidates in one pass (run_pass). Candidates that pass the filter
// are matched a few at a time: each match reads three places of its record (its text places,
// their entries, their bytes), each known only from the one before, so those are asked for ahead
// of the candidates before them.
class Ranking::PassWalk {
 public:
  PassWalk(const Ranking& ranking, Piece& piece, bool may_defer)
      : ranking_(ranking),
        piece_(piece),
        may_defer_(may_defer),
        favorite_table_(ranking.in_.favorites.table),
        history_table_(ranking.in_.remembered.table) {}
  // Takes chunks of the candidates until none is left, then matches what is still gathered.
  [[gnu::always_inline]] inline void run(int pass);

 private:
  struct Passed {
    std::size_t i;  // the candidate's number
    ProviderResult c;
    std::size_t r;  // its record in the primary index
    bool in_primary;
    bool negative_bias;
    std::uint32_t twin;  // the group whose answer it shares, or kNoTwin
    bool by_title;       // matched on its title alone (match_title)
  };
  // What the filter reads for every candidate, and the checkpoint of the put-off fuzzy step: a
  // local of run(), apart from the state the matching steps share, so that the loop holds it in
  // registers instead of reading it again after every store.
  struct Loop;

  [[gnu::always_inline]] inline void walk_primary_block(Loop& loop, const Run& run, std::size_t from, std::size_t to);
  [[gnu::always_inline]] inline void walk_listed(Loop& loop, const Run& run, std::size_t from, std::size_t to);
  static constexpr std::ptrdiff_t kReachWindow = 32;
  [[gnu::always_inline]] static inline std::size_t scan_reaching(const Loop& loop, const std::uint32_t* records,
                                                                 const std::uint32_t* r, const std::uint32_t* window_end,
                                                                 std::uint32_t* found);
  [[gnu::always_inline]] inline void consider_primary(Loop& loop, std::size_t i, std::size_t r,
                                                      const SearchEngineSettings* settings);
  [[gnu::always_inline]] inline void consider_reaching(Loop& loop, std::size_t i, std::size_t r,
                                                       const SearchEngineSettings* settings);
  [[gnu::always_inline]] inline void at_checkpoint(const Loop& loop, std::size_t i);
  [[gnu::always_inline]] inline void gather(const Passed& p);
  void match_all_passed();
  void match_passed(const Passed& p);

  const Ranking& ranking_;
  Piece& piece_;
  bool may_defer_;
  const IdTable& favorite_table_;
  const IdTable& history_table_;
  std::array<Passed, 16> passed_;
  std::size_t passed_count_ = 0;
};

struct Ranking::PassWalk::Loop {
  explicit Loop(const Ranking& ranking, int pass)
      : pass(pass),
        piece_count(ranking.pieces_.size()),
        count(ranking.candidate_count_),
        checkpoint_after(ranking.narrowed_ ? kNoPosition : count / piece_count / 8),
        index(ranking.primary_),
        index_size(index ? index->prepared.size() : 0),
        filters(index ? index->filters.data() : nullptr),
        reach(index ? index->reach_masks.data() : nullptr),
        reach_needed(ranking.reach_needed_),
        sparse_filters(std::popcount(reach_needed) >= 3),
        narrowing(ranking.narrowed_ != nullptr),
        keywords_may_hit(ranking.primary_keywords_may_hit_),
        shapes_bound(ranking.shapes_bound_),
        titles_alone(ranking.titles_alone_),
        query(ranking.query_) {}
  const int pass;
  const std::size_t piece_count;
  const std::size_t count;
  // Without a first pass, the first eighth of the candidates tells the same (a thread's share
  // of the certain keys, after an eighth of its share of candidates, counts for all threads).
  std::size_t checkpoint_after;  // candidates walked
  std::size_t checkpoint = kNoPosition;
  const PublishedIndex* const index;
  const std::size_t index_size;
  const RecordFilter* const filters;
  const std::uint64_t* const reach;
  const std::uint64_t reach_needed;
  const bool sparse_filters;
  const bool narrowing;
  const bool keywords_may_hit;
  const bool shapes_bound;
  const bool titles_alone;
  const PreparedQuery& query;
};

void Ranking::PassWalk::run(int pass) {
  Loop loop(ranking_, pass);
  const std::size_t chunk = candidates_per_chunk(loop.count, loop.piece_count);
  for (;;) {
    const std::size_t begin = ranking_.supply_.next.fetch_add(chunk, std::memory_order_relaxed);
    if (begin >= loop.count) break;
    const std::size_t end = std::min(loop.count, begin + chunk);
    if (loop.checkpoint_after < end - begin) {
      loop.checkpoint = begin + loop.checkpoint_after;
      loop.checkpoint_after = kNoPosition;
    } else if (loop.checkpoint_after != kNoPosition) {
      loop.checkpoint_after -= end - begin;
    }
    for (const Run& run : ranking_.runs_) {
      const std::size_t from = std::max(begin, run.base);
      const std::size_t to = std::min(end, run.base + run.size);
      if (from >= to) continue;
      if (run.block && run.block->index == loop.index) {
        walk_primary_block(loop, run, from, to);
      } else {
        walk_listed(loop, run, from, to);
      }
    }
  }
  match_all_passed();
}

// The records of a block of the primary index: straight from the group's positions.
void Ranking::PassWalk::walk_primary_block(Loop& loop, const Run& run, std::size_t from, std::size_t to) {
  const std::uint32_t* records = run.block->first + (from - run.base);
  const SearchEngineSettings* settings = run.block->settings;
  // The walk stops at the checkpoint, so that the loops need not test for it.
  const std::uint32_t* const end = records + (to - from);
  const bool checkpoint_here = loop.checkpoint >= from && loop.checkpoint < to;
  const std::uint32_t* stop = checkpoint_here ? records + (loop.checkpoint - from) : end;
  if (!loop.sparse_filters) {
    for (const std::uint32_t* r = records;; ++r) {
      for (; r != stop; ++r) {
        if ((loop.reach_needed & ~loop.reach[*r]) != 0) continue;
        consider_reaching(loop, from + static_cast<std::size_t>(r - records), *r, settings);
      }
      if (r == end) return;
      consider_primary(loop, from + static_cast<std::size_t>(r - records), *r, settings);
      stop = end;
    }
  }
  // Few records hold the query's characters: a window of records is scanned for them without a
  // branch per record, their filters are asked for, and those of the window before are matched
  // meanwhile, so that each filter has a window's scan to arrive.
  std::array<std::uint32_t, kReachWindow> found[2];
  std::size_t found_count[2] = {0, 0};
  int filling = 0;
  auto consider_found = [&](int window) {
    for (std::size_t k = 0; k < found_count[window]; ++k) {
      const std::uint32_t offset = found[window][k];
      consider_reaching(loop, from + offset, records[offset], settings);
    }
    found_count[window] = 0;
  };
  for (const std::uint32_t* r = records;;) {
    const std::uint32_t* const window_end = stop - r > kReachWindow ? r + kReachWindow : stop;
    found_count[filling] = scan_reaching(loop, records, r, window_end, found[filling].data());
    r = window_end;
    consider_found(filling ^ 1);
    filling ^= 1;
    if (r != stop) continue;
    consider_found(filling ^ 1);
    if (r == end) return;
    consider_primary(loop, from + static_cast<std::size_t>(r - records), *r, settings);
    ++r;
    stop = end;
  }
}

// Writes the offsets (from `records`) of the records from r to window_end that hold the query's
// characters to `found`, asks for their filters and answers how many there are.
std::size_t Ranking::PassWalk::scan_reaching(const Loop& loop, const std::uint32_t* records, const std::uint32_t* r,
                                             const std::uint32_t* window_end, std::uint32_t* found) {
  const std::uint64_t needed = loop.reach_needed;
  const std::uint64_t* const reach = loop.reach;
  std::size_t n = 0;
  // Four at a time: most records of a query that matches little are passed with one branch.
  for (; window_end - r >= 4; r += 4) {
    const bool h0 = (needed & ~reach[r[0]]) == 0;
    const bool h1 = (needed & ~reach[r[1]]) == 0;
    const bool h2 = (needed & ~reach[r[2]]) == 0;
    const bool h3 = (needed & ~reach[r[3]]) == 0;
    if (!(h0 | h1 | h2 | h3)) continue;
    const auto offset = static_cast<std::uint32_t>(r - records);
    found[n] = offset;
    n += h0;
    found[n] = offset + 1;
    n += h1;
    found[n] = offset + 2;
    n += h2;
    found[n] = offset + 3;
    n += h3;
  }
  for (; r != window_end; ++r) {
    found[n] = static_cast<std::uint32_t>(r - records);
    n += (needed & ~reach[*r]) == 0 ? 1 : 0;
  }
  for (std::size_t k = 0; k < n; ++k) __builtin_prefetch(loop.filters + records[found[k]]);
  return n;
}

// Listed candidates, and blocks of other indexes: a record of the primary index among them is
// filtered as in its block.
void Ranking::PassWalk::walk_listed(Loop& loop, const Run& run, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const ProviderResult c = run.items ? run.items[i - run.base]
                                       : run.block->index->candidate(run.block->first[i - run.base], run.block->settings);
    const std::size_t r = loop.index ? loop.index->position_of(c.prepared) : 0;
    if (r < loop.index_size) {
      consider_primary(loop, i, r, c.settings);
      continue;
    }
    at_checkpoint(loop, i);
    if (loop.narrowing && loop.pass != 0) continue;
    const bool negative_bias = (c.prepared ? c.prepared->ranking_bias : c.result->ranking_bias) < 0;
    if (c.prepared && !negative_bias && !may_match(loop.query, c.prepared->texts())) continue;
    gather({i, c, r, false, negative_bias, PublishedIndex::kNoTwin, false});
  }
}

// Most published records cannot hold the query's characters: they are skipped before their
// texts are touched. A record with a negative bias may still be a demoted entry.
void Ranking::PassWalk::consider_primary(Loop& loop, std::size_t i, std::size_t r, const SearchEngineSettings* settings) {
  at_checkpoint(loop, i);
  if ((loop.reach_needed & ~loop.reach[r]) != 0) return;
  consider_reaching(loop, i, r, settings);
}

// The same for a record that holds the query's characters, past the checkpoint's test.
void Ranking::PassWalk::consider_reaching(Loop& loop, std::size_t i, std::size_t r, const SearchEngineSettings* settings) {
  if (loop.narrowing && ranking_.pass_of(r) != loop.pass) return;
  const RecordFilter& f = loop.filters[r];
  if (!f.negative_bias && !may_match(loop.query, f, loop.keywords_may_hit)) return;
  const bool title_alone =
      (loop.shapes_bound || loop.titles_alone) && !f.negative_bias && ranking_.answers_by_title_alone(f);
  if (loop.shapes_bound && title_alone && ranking_.taken_by_shape(piece_, i, r, settings)) return;
  const std::uint32_t twin = ranking_.twin_of(f, r);
  if (twin == PublishedIndex::kNoTwin) __builtin_prefetch(&loop.index->texts[r]);
  gather({i, loop.index->candidate(static_cast<std::uint32_t>(r), settings), r, true, f.negative_bias, twin,
          loop.titles_alone && title_alone && twin == PublishedIndex::kNoTwin});
}

// Past the checkpoint with too few certain keys, the fuzzy step will most likely run: it runs
// while the record is at hand.
void Ranking::PassWalk::at_checkpoint(const Loop& loop, std::size_t i) {
  if (i == loop.checkpoint && piece_.certain * 8 * loop.piece_count < kSearchResultLimit) may_defer_ = false;
}

void Ranking::PassWalk::gather(const Passed& p) {
  passed_[passed_count_++] = p;
  if (passed_count_ == passed_.size()) match_all_passed();
}

void Ranking::PassWalk::match_all_passed() {
  constexpr std::size_t kEntriesAhead = 6;
  constexpr std::size_t kBytesAhead = 3;
  const PublishedIndex* const primary = ranking_.primary_;
  // A record that shares its title's answer reads that answer instead, mostly.
  for (std::size_t j = 0; j < passed_count_; ++j) {
    if (j + kEntriesAhead < passed_count_ && passed_[j + kEntriesAhead].in_primary) {
      const Passed& ahead = passed_[j + kEntriesAhead];
      if (ahead.twin != PublishedIndex::kNoTwin) {
        piece_.twins.prefetch(ahead.twin);
      } else {
        __builtin_prefetch(primary->arena.texts.data() + primary->texts[ahead.r].begin);
      }
    }
    if (j + kBytesAhead < passed_count_ && passed_[j + kBytesAhead].in_primary &&
        passed_[j + kBytesAhead].twin == PublishedIndex::kNoTwin) {
      const PackedText& title = primary->arena.texts[primary->texts[passed_[j + kBytesAhead].r].begin];
      __builtin_prefetch(primary->arena.bytes.data() + title.offset);
    }
    match_passed(passed_[j]);
  }
  passed_count_ = 0;
}

void Ranking::PassWalk::match_passed(const Passed& p) {
  Piece& piece = piece_;
  if (p.by_title) {
    ranking_.match_title(piece, p.i, p.r, p.c.settings, may_defer_);
    return;
  }
  const ProviderResult& c = p.c;
  std::size_t favorite = kNoPosition;
  std::size_t history = kNoPosition;
  if (!favorite_table_.empty() || !history_table_.empty()) {
    std::uint64_t id_hash = candidate_id_hash(c);
    favorite = favorite_table_.find(id_hash, candidate_id(c));
    history = history_table_.find(id_hash, candidate_id(c));
  }
  const bool fuzzy = c.settings->respect_global_fuzzy_search && ranking_.global_fuzzy_;
  const bool defer = may_defer_ && fuzzy && !p.negative_bias && favorite == kNoPosition && history == kNoPosition;
  if (fuzzy && !defer) {
    piece.scratch.fuzzy_floor = favorite == kNoPosition && history == kNoPosition ? ranking_.fuzzy_floor(piece) : INT32_MIN;
  }
  std::optional<MatchScore> m = ranking_.match_of(piece, c, fuzzy && !defer);
  if (defer && !(m && m->role == MatchRole::Name && m->match_class >= MatchClass::Substring)) {
    piece.deferred.push_back({p.i, c, m});
    return;
  }
  ranking_.add_key(piece, p.i, c, m, favorite, history, p.negative_bias,
                   p.in_primary ? &ranking_.primary_->filters[p.r] : nullptr);
}

// Pass 0 matches every candidate not put off; passes 1 and 2 the others while still needed.
void Ranking::run_pass(Piece& piece, int pass, bool may_defer) const {
  PassWalk walk(*this, piece, may_defer);
  walk.run(pass);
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

}  // namespace vemra::engine::ranking
