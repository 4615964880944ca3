/*
 * Reuses candidate list memory, pairs a provider's rows with its settings, and joins history rows
 * to a session's rows. Candidates hold raw pointers, so an answer must also carry the owners of
 * its records and settings in keep_alive.
 */
#include "core/engine/search_provider.h"

#include <algorithm>

#include "core/engine/query_text.h"
#include "utils/thread_scratch.h"

namespace vemra::engine {
std::vector<ProviderResult> take_candidate_list() {
  std::vector<ProviderResult>& spare_candidates = thread_scratch<std::vector<ProviderResult>>();
  // The spare is moved out and reset, so a second take on this thread before the give-back gets a
  // separate list.
  std::vector<ProviderResult> list = std::move(spare_candidates);
  spare_candidates = {};
  list.clear();
  return list;
}

void give_back_candidate_list(std::vector<ProviderResult>&& list) {
  std::vector<ProviderResult>& spare_candidates = thread_scratch<std::vector<ProviderResult>>();
  // Only a larger buffer replaces the spare; otherwise the caller's list is left untouched.
  if (list.capacity() > spare_candidates.capacity()) spare_candidates = std::move(list);
}

ProviderAnswer SearchProvider::search_scored(const QueryContext& context) {
  std::vector<SearchResult> results = search(context.text());
  SearchEngineSettings settings = root_settings();
  ProviderAnswer out;
  if (results.empty()) return out;
  // The rows reach their final heap place before any pointer to them is taken.
  auto owned = std::make_shared<const std::vector<SearchResult>>(std::move(results));
  const SearchEngineSettings* shared_settings = out.keep_settings(settings);
  out.items.reserve(owned->size());
  for (const auto& r : *owned) out.items.push_back({&r, shared_settings, nullptr});
  out.keep_alive.push_back(std::move(owned));
  return out;
}

std::vector<SearchResult> SessionProvider::search_engine_with_history(const QueryContext& context,
                                                                     const std::vector<EngineSearchRecord>& history) {
  std::vector<SearchResult> rows = search_engine(context);
  if (!history.empty() && is_blank(context.text()) && context.session()) {
    for (auto& r : history_results(*context.session(), history)) rows.push_back(std::move(r));
  }
  return rows;
}

std::chrono::milliseconds capped_plugin_debounce(const SearchEngineSettings& settings) {
  // A setting of 5000 gives 2000 ms, while 150 stays 150.
  return std::chrono::milliseconds(std::min<std::uint64_t>(settings.search_debounce_ms, 2000));
}

}  // namespace vemra::engine
