// The search-engine settings of a provider or plugin ("engine" of a plugin manifest). The field
// order is the order of the record's array form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vemra {

// The most results one answer holds: the best of a search, a session's pages together, a
// plugin's engine query.
inline constexpr std::size_t kSearchResultLimit = 256;
// How long a query typed inside a session waits for the next keystroke, unless its owner says.
inline constexpr std::uint64_t kDefaultSearchDebounceMs = 30;

enum class MatchingPolicy : std::uint8_t { Central, ProviderOwned };

inline constexpr std::array<std::string_view, 2> kMatchingPolicyNames = {"central", "provider_owned"};

struct SearchEngineSettings {
  bool participates_in_root = true;
  bool respect_global_fuzzy_search = true;
  std::int32_t ranking_bias = 0;
  std::uint64_t history_limit = 0;
  std::uint64_t search_debounce_ms = kDefaultSearchDebounceMs;
  MatchingPolicy matching_policy = MatchingPolicy::Central;
  friend bool operator==(const SearchEngineSettings&, const SearchEngineSettings&) = default;
};

}  // namespace vemra
