// The ranking key of one candidate and the total order of results.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "core/engine/matching.h"
#include "core/engine/search_provider.h"

namespace vemra::engine {

// Absent positions are stored as this value, which is also how the order treats them.
inline constexpr std::size_t kNoPosition = std::numeric_limits<std::size_t>::max();

struct RankKey {
  std::size_t engine_history_position = kNoPosition;
  std::size_t favorite_position = kNoPosition;
  std::size_t category_position = kNoPosition;
  std::size_t plugin_position = kNoPosition;
  std::int32_t quality = 0;
  std::int32_t score = 0;
  std::int32_t provider_bias = 0;
  std::int32_t item_bias = 0;
  bool demoted = false;
  MatchRole role = MatchRole::Name;
  MatchClass match_class = MatchClass::EmptyQuery;
  const ProviderResult* candidate = nullptr;
  std::size_t index = 0;
  // The first bytes of title and id, so that most ties are decided without the record.
  std::uint64_t title_prefix = 0;
  std::uint64_t id_prefix = 0;
};

// Negative: a comes first; 0 only for the same key.
int compare_rank_keys(const RankKey& a, const RankKey& b);
inline bool rank_before(const RankKey& a, const RankKey& b) { return compare_rank_keys(a, b) < 0; }

// Criteria 1 to 9 folded into one integer that never contradicts compare_rank_keys: when
// a comes before b, coarse_rank(a) <= coarse_rank(b). Equal values still need the full
// comparison. Lets the selection of the best keys run on plain integers.
std::uint64_t coarse_rank(const RankKey& key);

// Collects the keys of one search and answers the best of them in order. With a limit, a key
// whose packed value is above the limit's smallest values so far is beaten by that many keys
// and is dropped at once; the selection then runs on packed values, and only the keys tied
// with the cut-off need the full comparison.
class BestKeys {
 public:
  explicit BestKeys(std::size_t limit) : limit_(limit) {}  // 0: keep every key
  // False when add(key) would drop the key. Reads only the fields of coarse_rank, so that a
  // caller learns it before filling in the rest.
  bool may_keep(const RankKey& key) const {
    return limit_ == 0 || smallest_.size() < limit_ || coarse_rank(key) <= smallest_.front();
  }
  // The least score that a key of this role and class without a favourite or history position
  // needs to be kept: any score while the limit is not reached, none (INT64_MAX) when every
  // kept key outranks the class. Keys below it are beaten by `limit` keys already, so they
  // never enter, now or later.
  std::int64_t least_score(MatchRole role, MatchClass match_class) const { return least_score_under(cut(), role, match_class); }
  // The cut-off: the largest packed value of the `limit` best keys so far, UINT64_MAX while
  // fewer are kept. A key whose packed value is above the cut-off of any collection of the same
  // search is beaten by `limit` keys.
  std::uint64_t cut() const { return limit_ != 0 && smallest_.size() == limit_ ? smallest_.front() : UINT64_MAX; }
  // least_score under a cut-off, this collection's or another's of the same search.
  static std::int64_t least_score_under(std::uint64_t cut, MatchRole role, MatchClass match_class);
  // The kept copy of the key, or null when it cannot be among the best.
  RankKey* add(const RankKey& key);
  // The best `limit` keys (or all), sorted by compare_rank_keys.
  std::vector<RankKey> take_sorted();
  // The same in place, of the keys at or below `cut` (this collection's cut-off or another
  // one's of the same search); valid until reset. Allocates nothing.
  const std::vector<RankKey>& sort_best(std::uint64_t cut);
  // The packed values of the best `limit` keys so far (all, while fewer are kept), in no order.
  const std::vector<std::uint64_t>& best_packed() const { return smallest_; }
  // Empty again, with a new limit; the buffers stay.
  void reset(std::size_t limit);

 private:
  std::size_t limit_;
  std::vector<RankKey> keys_;
  std::vector<std::uint64_t> packed_;       // coarse_rank of each kept key
  std::vector<std::uint64_t> smallest_;     // the `limit` smallest packed values, as a max-heap
};

// The key of a category in the user's result order ("control_panel", ...).
std::string_view category_order_key(ResultCategory category);

// The key fields that coarse_rank reads, without reading the candidate's record (its item
// bias and order prefixes); complete_key_fields fills those in.
RankKey make_coarse_key_fields(const ProviderResult& candidate, std::size_t index, const MatchScore& match,
                               bool demoted, std::size_t favorite_position, std::size_t engine_history_position,
                               std::size_t category_position, std::size_t plugin_position);
void complete_key_fields(RankKey& key);

// Fills the key fields that do not depend on the usage history; `score` starts as `quality`.
RankKey make_key_fields(const ProviderResult& candidate, std::size_t index, const MatchScore& match,
                        bool demoted, std::size_t favorite_position, std::size_t engine_history_position,
                        std::size_t category_position, std::size_t plugin_position);

}  // namespace vemra::engine
