// What one thread of a search keeps while it ranks (Ranking, ranking_p.h): its matcher state, its
// best keys, the answers of shared titles, the candidates it put off, and how the threads take
// their work.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/engine/matching.h"
#include "core/engine/published_index.h"
#include "core/engine/rank_key_p.h"

namespace vemra::engine::ranking {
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
inline std::size_t candidates_per_chunk(std::size_t candidates, std::size_t threads) {
  return std::clamp<std::size_t>(candidates / threads / 8, 64, 1024);
}
inline constexpr std::size_t kDeferredPerChunk = 64;

// The level of a shaped record that may score `most`: 0 for the highest.
inline std::size_t shape_level(std::int32_t most) {
  const auto band = static_cast<std::size_t>(std::clamp<std::int32_t>(most, 0, Piece::kShapeScoreMost) / Piece::kShapeBand);
  return Piece::kShapeLevels - 1 - band;
}
// The most any record of `most`'s level may score.
inline std::int32_t shape_level_top(std::int32_t most) {
  if (most >= Piece::kShapeScoreMost) return INT32_MAX;
  return std::max(most, 0) / Piece::kShapeBand * Piece::kShapeBand + Piece::kShapeBand - 1;
}

}  // namespace vemra::engine::ranking
