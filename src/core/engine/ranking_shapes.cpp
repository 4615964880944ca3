#include "core/engine/ranking_p.h"

#include <algorithm>
#include <climits>

namespace vemra::engine::ranking {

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
  shaped_ = std::move(spare_shaped());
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

}  // namespace vemra::engine::ranking
