// What a search reads of the usage history: favourites, remembered engine searches and launch
// boosts. The history store implements it; each call takes the store's lock once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/history.h"

namespace vemra::engine {

class UsageHistory {
 public:
  virtual ~UsageHistory() = default;
  // The favourites in stored order: their ids, and with `records` whole copies. False when the
  // store is unavailable (its lock poisoned): no favourites.
  virtual bool favorites(std::vector<std::string>& ids, std::vector<FavoriteRecord>* records) = 0;
  // The first `limit` remembered searches of an engine, in stored order.
  virtual std::vector<EngineSearchRecord> engine_searches(std::string_view engine_id, std::size_t limit) = 0;
  // Every result id whose usage boost for the normalised query at `now` is above 0, with that
  // boost. An id not listed has boost 0. False when the store is unavailable.
  virtual bool usage_boosts(std::string_view query_key, std::uint64_t now,
                            std::vector<std::pair<std::string, std::int32_t>>& out) = 0;
};

// A history that holds nothing, until the store is plugged in.
class NoUsageHistory : public UsageHistory {
 public:
  bool favorites(std::vector<std::string>&, std::vector<FavoriteRecord>*) override { return true; }
  std::vector<EngineSearchRecord> engine_searches(std::string_view, std::size_t) override { return {}; }
  bool usage_boosts(std::string_view, std::uint64_t, std::vector<std::pair<std::string, std::int32_t>>&) override {
    return true;
  }
};

}  // namespace vemra::engine
