#include "core/engine/ranking_p.h"

#include <algorithm>
#include <climits>

namespace vemra::engine::ranking {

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

}  // namespace vemra::engine::ranking
