// The ranking engine: every candidate of a search matched and keyed, and the best 256 keys (or
// all) found, on one thread or, for a large index, on several. The answer is the one a plain
// reading gives: match every candidate, key it, sort, keep 256. Keys are totally ordered
// (compare_rank_keys ends on the candidate's number), so what follows may change when and on
// which thread a candidate is matched, or leave it unmatched, but never which 256 keys win or
// their order. Each tactic, what it skips, why that cannot change the best 256, and the test
// that fails when it is wrong (tests/core/engine unless named otherwise):
//
// Word-start passes (ranking_passes.cpp: plan_passes, pass_of; the flag few_word_starts_). A
// record of the primary index none of whose names has a word starting with the query (for a long
// query, with its first eight bytes) matches at best as a substring; one none of whose names
// starts with it, at best at a word start. Pass 0 matches the rest (and every favourite or history
// position); pass 1 (word starts) and pass 2 (all others) run only while fewer than 256 keys
// outrank what they can give: a position, or a name match of a higher class, ranks before every
// answer of the records a later pass holds, so none of those can enter the best 256. Two CJK
// characters match as a word anywhere and take one full pass. Guarded by
// execute_search_test AnswersLikeTheStraightforwardReading and
// TypingOverLargeIndexesAnswersLikeTheStraightforwardReading (typed over large indexes, some rounds
// with many rows that match at a word start and never at a name start).
//
// The deferred fuzzy step (ranking_passes.cpp: run_deferred; the flag may_defer_fuzzy_,
// Piece::deferred, Piece::certain). The fuzzy step only adds fuzzy name answers (class 1) to
// candidates without a name match of a substring or better. Such candidates are put off with
// their answer without the fuzzy step; once 256 keys are certain to outrank every fuzzy answer (a
// position, or a name match of a substring or better) the step never runs. When after an eighth
// of the candidates too few certain keys have come, the rest are matched whole at once (the same
// answer, sooner). A fuzzy answer whose score, with the largest usage boost, stays below what the
// best keys already demand (fuzzy_floor) cannot enter them: the matcher may give it up. Guarded
// by AnswersLikeTheStraightforwardReading and TypingOverLargeIndexesAnswersLikeTheStraightforwardReading
// (the put-off step), matching_test AFloorGivesUpOnlyFuzzyAnswersBelowIt and fuzzy_matcher_test
// AsciiKernelWithAFloorAnswersExactlyOrNotAtAll (the floor).
//
// Title shapes and bounds (ranking_shapes.cpp: taken_by_shape; the flags shapes_bound_ and
// titles_alone_). For a one-word query, a record whose title is its only text that can answer
// (answers_by_title_alone) and whose title's shape (FuzzyMatcher::Shape, made at publish) says the
// title cannot hold the query whole has no answer above a fuzzy one; when the most its title may
// score (FuzzyMatcher::most) is below the floor, it is never read, otherwise it is put off to the
// banded walk below. Without favourites or history, such a record is matched on its title alone
// (match_title, one layer instead of four, the same answer). Guarded by fuzzy_matcher_test
// ShapeBoundsEveryScore (no needle scores above the bound; a needle a text holds whole is always
// "may hold whole"), matching_test OnePassOverAnAsciiTitleAnswersAsTheStepsDo (the title alone),
// and the reference tests above, which fail when one shaped record in seven is skipped.
//
// Twins (twin_of, TwinAnswers in ranking_piece_p.h; the flag twins_answer_alike_). Records that
// share a title (PublishedIndex::title_twins) and whose title is all that can answer a one-word
// query answer alike: the title is matched once per search. A fuzzy "no match" may have come from
// a floor, so it holds only for a twin matched under a floor at least as high. Guarded by
// SharedTitlesAnswerLikeThePlainReadingWhateverElseTheRecordsHold,
// TitleGivenUpBelowAFloorStillAnswersForAFavouriteTwin and
// TypingOverRealPathsAnswersLikeTheStraightforwardReading.
//
// Best keys shared across threads (ranking_shared_best.cpp: lower_shared_cut, share_best,
// merged_keys). A key that 256 keys of one thread beat is beaten in the whole answer, so the
// lowest cut-off of all threads (shared_cut_) bounds every thread; until a thread holds 256 keys
// of its own, it offers its keys' packed values to a heap of the 256 best of all threads, whose
// largest is a cut-off as soon as the threads hold 256 keys between them. The merge keeps of each
// piece only the keys below the 256th smallest packed value of all (coarse_rank never contradicts
// the order). Guarded by KeysTiedAcrossThreadsAnswerLikeOneThread (a key equal to another
// thread's cut-off may still win), ManyCloseFuzzyAnswersAnswerLikeThePlainReading, the typing
// tests on every split (answers_on_every_split) and rank_key_test CoarseRank.NeverContradictsTheFullOrder.
//
// The banded walk (ranking_shapes.cpp: order_shaped, run_shaped; Piece::level_counts). Shaped
// records are matched after the passes, from the highest band of 8 score points down and in
// record order within a band (fewer random reads): the floor rises on the likeliest titles. A
// record below the floor inside a band is skipped; the walk ends for every thread at the first
// band whose top is below the floor, since no later record may score more. Guarded by
// ManyCloseFuzzyAnswersAnswerLikeThePlainReading (fails when the walk stops at the first record
// below the floor inside a band) and the reference tests above.
//
// Prefetching (ranking_passes.cpp: scan_reaching, match_all_passed; ranking_shapes.cpp: run_shaped).
// The filters of records that hold a selective query's characters (three or more distinct ones)
// are asked for a window of 32 records ahead, and the candidates that pass are matched 16 at a
// time with their dependent reads (text places, entries, bytes) asked for ahead. It skips nothing
// and reads nothing a plain walk would not; only when memory is read changes. The typing tests above run
// every prefetching path (queries of three and more characters over large indexes).
//
// Chunked supply (Supply, candidates_per_chunk and kDeferredPerChunk in ranking_piece_p.h,
// run_shares). Threads take candidates, put-off steps and shaped records a chunk at a time, so a
// thread that starts late takes less. Which thread matches a candidate decides only which piece
// keeps its key; every key among the best of all is among the best of its piece. Guarded by
// search_threads_test EveryItemIsTakenOnceAndTheRunWaitsForEveryShareBegun and the execute_search
// tests on one, two, a few and eight threads (answers_on_every_split).
//
// Tracing lists every candidate's own match, so it turns off every tactic that leaves a
// candidate unmatched. The flags the constructor sets: global_fuzzy_ (the engine's setting),
// may_defer_fuzzy_, primary_keywords_may_hit_ (a one-word query that is no keyword token of the
// primary index: only technical texts of its keyword set can answer), twins_answer_alike_,
// shapes_bound_, titles_alone_, and few_word_starts_ (plan_passes).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/query_engine_p.h"
#include "core/engine/ranking_piece_p.h"
#include "core/engine/search_threads_p.h"

namespace vemra::engine::ranking {

inline std::uint64_t candidate_id_hash(const ProviderResult& c) {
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

// Positions of the distinct favourite ids and, for the empty root query, their stored copies.
struct Favorites {
  std::vector<FavoriteRecord> records;
  std::vector<std::pair<std::string, std::size_t>> positions;
  std::vector<const FavoriteRecord*> copies;  // into `records`
  IdTable table;
};

// The remembered searches of the session's engine (for an empty query), and each result id's
// position among them: its last record counts.
struct RememberedSearches {
  std::vector<EngineSearchRecord> records;
  IdTable table;
};

// The user's result order, copied so that no lock is held while matching: each category's
// position (by category value) and each plugin's.
struct OrderPositions {
  std::array<std::size_t, 12> categories;
  OrderMap plugins;
};

// Usage boosts, one history lock for all keys: with the boost known when a key is built, its
// final position is known at once.
struct UsageBoosts {
  IdTable table;
  std::int32_t largest = 0;
};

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

class Ranking {
 public:
  explicit Ranking(const RankInputs& in);
  Ranking(const Ranking&) = delete;
  Ranking& operator=(const Ranking&) = delete;
  ~Ranking();
  // The best 256 keys (or all), in rank order.
  std::vector<RankKey> best_keys();

 private:
  class PassWalk;

  // ranking.cpp: matching one candidate and keeping its key.
  std::optional<MatchScore> match_of(Piece& piece, const ProviderResult& c, bool fuzzy) const;
  std::int32_t fuzzy_floor(const Piece& piece) const;
  std::int32_t fuzzy_floor_under(const Piece& piece, std::uint64_t cut) const;
  std::uint64_t cut_of(const Piece& piece) const;
  void add_key(Piece& piece, std::size_t i, const ProviderResult& c, std::optional<MatchScore> m,
               std::size_t favorite, std::size_t history, bool negative_bias, const RecordFilter* filter) const;
  // Runs `share` on the search's threads, each with its own piece; the shares take their work
  // from supply_, which starts at 0.
  template <class Share>
  void run_shares(const Share& share);
  std::size_t total(std::size_t Piece::*count) const;
  std::pair<const TextArena*, const PackedRange*> packed_of(const ProviderResult& c) const;
  const RecordFilter* primary_filter(const ProviderResult& c) const;
  std::uint32_t twin_of(const ProviderResult& c) const;
  std::uint32_t twin_of(const RecordFilter& f, std::size_t r) const;  // record r of the primary index
  bool answers_by_title_alone(const RecordFilter& f) const;
  bool has_position(std::size_t r) const;

  // ranking_passes.cpp: the passes and the put-off fuzzy step.
  void plan_passes();
  int pass_of(std::size_t r) const;
  void run_pass(Piece& piece, int pass, bool may_defer) const;
  void match_title(Piece& piece, std::size_t i, std::size_t r, const SearchEngineSettings* settings,
                   bool may_defer) const;
  void run_deferred(Piece& piece) const;
  std::optional<MatchScore> fuzzy_answer(Piece& piece, const ProviderResult& c,
                                         const std::optional<MatchScore>& without_fuzzy) const;

  // ranking_shapes.cpp: title shapes and the banded walk.
  bool taken_by_shape(Piece& piece, std::size_t i, std::size_t r, const SearchEngineSettings* settings) const;
  void order_shaped();
  void run_shaped(Piece& piece) const;

  // ranking_shared_best.cpp: the best keys of all threads.
  void lower_shared_cut(std::uint64_t cut) const;
  void share_best(Piece& piece) const;
  std::vector<RankKey> merged_keys();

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
  // The pieces of the last search on this thread, kept with their buffers: the threads of the
  // next search then allocate next to nothing, which matters with one heap arena for all threads.
  static std::vector<Piece>& spare_pieces();
  static std::vector<Piece::Shaped>& spare_shaped();
};

template <class Share>
void Ranking::run_shares(const Share& share) {
  supply_.next.store(0, std::memory_order_relaxed);
  const std::function<void(std::size_t)> on_thread = [&](std::size_t slot) { share(pieces_[slot]); };
  run_search_shares(pieces_.size(), on_thread);
}

// Where a published candidate's texts are, found for records of the primary index without
// reading the record.
inline std::pair<const TextArena*, const PackedRange*> Ranking::packed_of(const ProviderResult& c) const {
  const std::size_t r = primary_ ? primary_->position_of(c.prepared) : 0;
  if (primary_ && r < primary_->prepared.size()) return {&primary_->arena, &primary_->texts[r]};
  return {&c.prepared->owner->arena, &c.prepared->texts()};
}

inline const RecordFilter* Ranking::primary_filter(const ProviderResult& c) const {
  const std::size_t r = primary_ ? primary_->position_of(c.prepared) : 0;
  return primary_ && r < primary_->prepared.size() ? &primary_->filters[r] : nullptr;
}

// The group of the candidate's title, when the title is shared and is all that can answer the
// query: no alias, keyword or technical text holds a character (an empty text answers no query
// with text; context answers only word by word).
inline std::uint32_t Ranking::twin_of(const ProviderResult& c) const {
  if (!twins_answer_alike_ || !c.prepared) return PublishedIndex::kNoTwin;
  const std::size_t r = primary_->position_of(c.prepared);
  if (r >= primary_->prepared.size()) return PublishedIndex::kNoTwin;
  return twin_of(primary_->filters[r], r);
}

inline std::uint32_t Ranking::twin_of(const RecordFilter& f, std::size_t r) const {
  if (!twins_answer_alike_ || f.alias_mask != 0 || f.keyword_mask != 0) return PublishedIndex::kNoTwin;
  return primary_->title_twins[r];
}

// Of a record of the primary index that passed may_match: no alias holds every character of the
// query and no keyword or technical text can answer it.
inline bool Ranking::answers_by_title_alone(const RecordFilter& f) const {
  const std::uint64_t mask = query_.mask;
  return (mask & ~f.alias_mask) != 0 && ((mask & ~f.keyword_mask) != 0 || (!primary_keywords_may_hit_ && !f.has_technical));
}

// A fuzzy answer (a name match of MatchClass::FuzzyOrMetadata) of a candidate without a position
// whose score stays below what the piece's best keys already demand never enters them: the
// matcher may give it up. Any other answer of that candidate ranks no higher, so it is dropped as
// well. Tracing lists every candidate's own answer, so it gives nothing up.
inline std::int32_t Ranking::fuzzy_floor(const Piece& piece) const {
  const std::uint64_t cut = cut_of(piece);
  return cut == piece.floor_cut ? piece.floor : fuzzy_floor_under(piece, cut);
}

// The piece's cut-off or a lower one another thread has reached.
inline std::uint64_t Ranking::cut_of(const Piece& piece) const {
  return std::min(piece.best.cut(), shared_cut_.load(std::memory_order_relaxed));
}

// Whether record r of the primary index is a favourite or has a history position.
inline bool Ranking::has_position(std::size_t r) const {
  const IdTable& favorites = in_.favorites.table;
  const IdTable& history = in_.remembered.table;
  if (favorites.empty() && history.empty()) return false;
  const std::uint64_t id_hash = primary_->prepared[r].id_hash;
  const std::string_view id = primary_->store->id(r);
  return favorites.find(id_hash, id) != kNoPosition || history.find(id_hash, id) != kNoPosition;
}

}  // namespace vemra::engine::ranking
