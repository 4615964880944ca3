/*
 * Builds ranking keys, orders them, and picks the best without comparing every pair in full.
 * make_coarse_key_fields fills what coarse_rank packs into one integer; BestKeys drops keys on
 * that integer alone, and compare_rank_keys settles the survivors in sort_best. Since the packed
 * value and the full comparison must agree, a change to the order of criteria has to be made in
 * compare_rank_keys, coarse_rank and least_score_under together.
 */
#include "core/engine/rank_key_p.h"

#include <algorithm>
#include <climits>
#include <array>

#include "core/engine/published_index.h"

namespace vemra::engine {
namespace {

template <class T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

std::string_view category_order_key(ResultCategory category) {
  // Indexed by the enum's numeric value, so the entries must stand in the order of ResultCategory.
  static constexpr std::array<std::string_view, 12> kKeys = {
      "unclassified", "application", "game",     "website", "calculator", "control_panel",
      "settings",     "document",    "bookmark", "window",  "command",    "other"};
  auto i = static_cast<std::size_t>(category);
  return i < kKeys.size() ? kKeys[i] : "unclassified";
}

// The first criterion that differs decides, so a better match class at score 10 beats a lesser one
// at score 900. Swapped arguments put the larger value first; positions are not swapped, which
// leaves an absent one (the maximum) last.
int compare_rank_keys(const RankKey& a, const RankKey& b) {
  if (int c = three_way(a.engine_history_position, b.engine_history_position)) return c;
  if (int c = three_way(a.favorite_position, b.favorite_position)) return c;
  if (a.role != b.role) return a.role == MatchRole::Name ? -1 : 1;
  if (int c = three_way(b.match_class, a.match_class)) return c;
  if (int c = three_way(b.score, a.score)) return c;
  if (a.demoted != b.demoted) return a.demoted ? 1 : -1;
  if (int c = three_way(a.category_position, b.category_position)) return c;
  if (int c = three_way(a.plugin_position, b.plugin_position)) return c;
  if (int c = three_way(b.provider_bias, a.provider_bias)) return c;
  if (int c = three_way(b.item_bias, a.item_bias)) return c;
  if (int c = three_way(a.title_prefix, b.title_prefix)) return c;
  // Equal prefixes do not prove equal titles, as only eight bytes were compared, so the whole
  // title is read here.
  if (int c = candidate_title(*a.candidate).compare(candidate_title(*b.candidate))) return c < 0 ? -1 : 1;
  if (int c = three_way(a.id_prefix, b.id_prefix)) return c;
  if (int c = candidate_id(*a.candidate).compare(candidate_id(*b.candidate))) return c < 0 ? -1 : 1;
  return three_way(a.index, b.index);
}

std::uint64_t coarse_rank(const RankKey& k) {
  // Every key with a history position, then every key with a favourite position, comes
  // before all others: those two groups each fold to one value.
  if (k.engine_history_position != kNoPosition) return 0;
  if (k.favorite_position != kNoPosition) return 1;
  // The fields below add 61 bits to this one, so a packed value stays under 2^62 and UINT64_MAX is
  // free to mean "no cut-off".
  std::uint64_t v = 1;  // a leading bit keeps every other key above those two values
  auto put = [&](unsigned bits, std::uint64_t field) { v = (v << bits) | field; };
  put(1, k.role == MatchRole::Auxiliary ? 1 : 0);
  put(3, 7u - std::min<unsigned>(static_cast<unsigned>(k.match_class), 7u));
  // Subtracting in 64 bits maps the full score range, negatives included, onto 0 to 2^32 - 1, with
  // the highest score smallest.
  put(32, static_cast<std::uint64_t>(std::int64_t{INT32_MAX} - k.score));
  put(1, k.demoted ? 1 : 0);
  // Positions get 8 bits: absent is 255 and one value; 254 stands for every large position,
  // and since those no longer tell their keys apart, nothing after them may either.
  bool folded = false;
  auto position = [&](std::size_t p) -> std::uint64_t {
    // Category positions 300 and 400 both pack as 254. Were plugin positions 5 and 2 still written
    // after them, the key at 300 would pack above the one at 400, against the full order.
    if (folded) return 0;
    if (p == kNoPosition) return 255;
    if (p < 254) return p;
    folded = true;
    return 254;
  };
  put(8, position(k.category_position));
  put(8, position(k.plugin_position));
  put(8, folded ? 0 : static_cast<std::uint64_t>(100 - std::clamp(k.provider_bias, -100, 100)));
  return v;
}

// Compares role and class with those in the cut-off first; the score matters only when they match.
// A cut-off packed from score 900 then gives back 900, and a key at exactly 900 still qualifies
// because later fields may decide for it. A cut-off of 0 or 1, from a history or favourite key,
// admits no score.
std::int64_t BestKeys::least_score_under(std::uint64_t cut, MatchRole role, MatchClass match_class) {
  if (cut == UINT64_MAX) return INT64_MIN;
  // The fields of coarse_rank above the score, as it packs them: the leading bit, the role
  // and the class; the score sits in the 32 bits below them, above 25 bits of later fields.
  constexpr unsigned kBelowScore = 25;
  constexpr unsigned kBelowClass = kBelowScore + 32;
  const std::uint64_t head = (std::uint64_t{1} << (kBelowClass + 4)) |
                             (std::uint64_t{role == MatchRole::Auxiliary ? 1u : 0u} << (kBelowClass + 3)) |
                             (std::uint64_t{7u - std::min<unsigned>(static_cast<unsigned>(match_class), 7u)} << kBelowClass);
  const std::uint64_t cut_head = cut >> kBelowClass << kBelowClass;
  if (head > cut_head) return INT64_MAX;
  if (head < cut_head) return INT64_MIN;
  const std::uint64_t cut_score = (cut >> kBelowScore) & 0xFFFFFFFFu;  // INT32_MAX - score
  return std::int64_t{INT32_MAX} - static_cast<std::int64_t>(cut_score);
}

// The heap holds only packed values: with limit 2 and 10 and 20 inside, 15 displaces 20, yet the
// key of 20 stays in keys_ until sort_best filters it. A value equal to the top leaves the heap
// alone but its key is kept, since the full comparison may prefer it. The returned pointer lasts
// until the next add, which can reallocate.
RankKey* BestKeys::add(const RankKey& key) {
  const std::uint64_t value = coarse_rank(key);
  if (limit_ != 0) {
    if (smallest_.size() < limit_) {
      smallest_.push_back(value);
      std::push_heap(smallest_.begin(), smallest_.end());
    } else if (value > smallest_.front()) {
      return nullptr;
    } else if (value < smallest_.front()) {
      std::pop_heap(smallest_.begin(), smallest_.end());
      smallest_.back() = value;
      std::push_heap(smallest_.begin(), smallest_.end());
    }
  }
  keys_.push_back(key);
  packed_.push_back(value);
  return &keys_.back();
}

std::vector<RankKey> BestKeys::take_sorted() {
  sort_best(UINT64_MAX);
  std::vector<RankKey> keys = std::move(keys_);
  reset(limit_);
  return keys;
}

const std::vector<RankKey>& BestKeys::sort_best(std::uint64_t cut) {
  cut = std::min(cut, this->cut());
  if (limit_ != 0 && cut != UINT64_MAX) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      // packed_ is parallel to keys_, so this filter must run before anything reorders the keys.
      if (packed_[i] <= cut) keys_[kept++] = keys_[i];
    }
    keys_.resize(kept);
    if (keys_.size() > limit_) {
      // Moves the best `limit` keys to the front in no particular order; the sort below then
      // handles only those.
      std::nth_element(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(limit_), keys_.end(), rank_before);
      keys_.resize(limit_);
    }
  }
  // No two keys compare equal, so the plain sort gives the stable order and needs no buffer.
  std::sort(keys_.begin(), keys_.end(), rank_before);
  // These no longer describe the sorted keys, so reset has to come before the next add.
  packed_.clear();
  smallest_.clear();
  return keys_;
}

void BestKeys::reset(std::size_t limit) {
  limit_ = limit;
  keys_.clear();
  packed_.clear();
  smallest_.clear();
}

RankKey make_coarse_key_fields(const ProviderResult& candidate, std::size_t index, const MatchScore& match,
                               bool demoted, std::size_t favorite_position, std::size_t engine_history_position,
                               std::size_t category_position, std::size_t plugin_position) {
  RankKey key;
  key.engine_history_position = engine_history_position;
  key.favorite_position = favorite_position;
  key.category_position = category_position;
  key.plugin_position = plugin_position;
  key.quality = match.quality;
  key.score = match.quality;
  // Keeps 100 minus the bias within 0 to 200, which fits its 8 bits in coarse_rank; a bias of 250
  // counts as 100.
  key.provider_bias = std::clamp(candidate.settings->ranking_bias, -100, 100);
  key.demoted = demoted;
  key.role = match.role;
  key.match_class = match.match_class;
  // Only the address is kept, so the candidate must stay in place as long as the key is used.
  key.candidate = &candidate;
  key.index = index;
  return key;
}

// Must run before keys are sorted, because compare_rank_keys reads these fields; coarse_rank does
// not, so a key can be turned away first. Without a prepared record, the values come from the
// result itself.
void complete_key_fields(RankKey& key) {
  const ProviderResult& candidate = *key.candidate;
  key.item_bias = candidate.prepared ? candidate.prepared->ranking_bias : candidate.result->ranking_bias;
  if (candidate.prepared) {
    key.title_prefix = candidate.prepared->title_prefix;
    key.id_prefix = candidate.prepared->id_prefix;
  } else {
    key.title_prefix = order_prefix(candidate.result->title);
    key.id_prefix = order_prefix(candidate.result->id);
  }
}

RankKey make_key_fields(const ProviderResult& candidate, std::size_t index, const MatchScore& match,
                        bool demoted, std::size_t favorite_position, std::size_t engine_history_position,
                        std::size_t category_position, std::size_t plugin_position) {
  RankKey key = make_coarse_key_fields(candidate, index, match, demoted, favorite_position, engine_history_position,
                                       category_position, plugin_position);
  complete_key_fields(key);
  return key;
}

}  // namespace vemra::engine
