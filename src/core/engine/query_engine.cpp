#include "core/engine/query_engine.h"

#include <algorithm>

#include "core/engine/query_text.h"

namespace vemra::engine {

void add_provider(QueryEngine& engine, std::unique_ptr<SearchProvider> provider) {
  if (!provider) return;
  provider->set_results_changed_signal(engine.results_changed);
  provider->set_search_generation(engine.search_generation);
  provider->set_file_search_state(engine.file_search_state);
  engine.providers.push_back(std::make_unique<ProviderEntry>(std::move(provider)));
}

void add_index_provider(QueryEngine& engine, std::unique_ptr<SearchProvider> provider) {
  add_provider(engine, std::move(provider));
}

std::unique_ptr<QueryEngine> create_query_engine(std::vector<SearchResult> initial_index, QueryEngineParts parts) {
  auto engine = std::make_unique<QueryEngine>();
  QueryEngine& e = *engine;
  e.app_index->with([](SharedPublishedIndex& held) { held = build_published_index(nullptr); });
  add_index_provider(e, std::make_unique<AppIndexProvider>(e.app_index, false, parts.catalogue));
  add_index_provider(e, std::make_unique<AppIndexProvider>(e.app_index, true, parts.catalogue));
  add_provider(e, std::move(parts.plugins));
  const bool has_bookmarks = parts.bookmarks != nullptr;
  add_provider(e, std::move(parts.bookmarks));
  if (has_bookmarks && parts.refresh_bookmarks_if_stale) parts.refresh_bookmarks_if_stale(e.results_changed);
  add_provider(e, std::move(parts.calculator));
  add_provider(e, std::move(parts.file_search));
  add_provider(e, std::move(parts.shortcuts));
  add_provider(e, std::move(parts.open_windows));
  e.set_plugin_locale = std::move(parts.set_plugin_locale);
  e.history = parts.history ? std::move(parts.history) : std::make_shared<NoUsageHistory>();
  e.launch_entry_rules = std::move(parts.launch_entry_rules);
  e.separate_launch_entries = false;
  e.show_advanced_launch_entries = false;
  e.fuzzy_search = true;
  publish_app_index(e, std::make_shared<const std::vector<SearchResult>>(std::move(initial_index)));
  return engine;
}

std::string normalize_file_search_keyword(std::string_view keyword) {
  std::size_t begin = 0;
  std::size_t end = keyword.size();
  // Trim white space at both ends, then refuse any inside.
  std::vector<std::pair<std::size_t, bool>> chars;  // start offset, is white space
  std::size_t pos = 0;
  while (pos < keyword.size()) {
    std::size_t at = pos;
    chars.emplace_back(at, is_white_space(decode_utf8(keyword, pos)));
  }
  std::size_t first = 0;
  while (first < chars.size() && chars[first].second) ++first;
  std::size_t last = chars.size();
  while (last > first && chars[last - 1].second) --last;
  if (first == last) return "e";
  for (std::size_t i = first; i < last; ++i) {
    if (chars[i].second) return "e";
  }
  begin = chars[first].first;
  end = last < chars.size() ? chars[last].first : keyword.size();
  return std::string(keyword.substr(begin, end - begin));
}

void set_file_search_settings(QueryEngine& engine, std::string_view backend, bool enabled, std::string_view keyword) {
  engine.search_generation->fetch_add(1);
  std::uint8_t code = backend == "windows-index" ? 2 : backend == "everything" ? 1 : 0;
  engine.file_search_state->backend = code;
  engine.file_search_state->enabled = enabled;
  std::unique_lock lock(engine.file_search_state->keyword_lock);
  engine.file_search_state->keyword = normalize_file_search_keyword(keyword);
}

void set_priority_orders(QueryEngine& engine, const std::vector<std::string>& categories,
                         const std::vector<std::string>& plugins) {
  auto build = [](const std::vector<std::string>& list) {
    OrderMap map;
    for (std::size_t i = 0; i < list.size(); ++i) map[list[i]] = i;
    return map;
  };
  engine.category_order.with([&](OrderMap& m) { m = build(categories); });
  engine.plugin_order.with([&](OrderMap& m) { m = build(plugins); });
}

void set_engine_language(QueryEngine& engine, const std::string& language) {
  if (engine.set_plugin_locale) engine.set_plugin_locale(language);
  for (auto& entry : engine.providers) {
    entry->with([&](std::unique_ptr<SearchProvider>& p) { p->set_language(std::string(language)); });
  }
}

std::optional<SearchEngineSession> recognize_search_engine(QueryEngine& engine, std::string_view text) {
  for (auto& entry : engine.providers) {
    std::optional<SearchEngineSession> session;
    entry->try_with([&](std::unique_ptr<SearchProvider>& p) { session = p->match_search_engine(text); });
    if (session) return session;
  }
  return std::nullopt;
}

std::optional<SearchResult> find_indexed_result(QueryEngine& engine, std::string_view id) {
  std::optional<SearchResult> found;
  engine.displayed_results.with([&](SharedSearchResults& shown) {
    if (!shown) return;
    for (const auto& r : *shown) {
      if (r.id == id) {
        found = r;
        return;
      }
    }
  });
  if (found) return found;
  engine.app_index->with([&](SharedPublishedIndex& index) {
    if (!index) return;
    for (const auto& r : *index->records) {
      if (r.id == id) {
        found = r;
        return;
      }
    }
  });
  return found;
}

void publish_prepared_index(QueryEngine& engine, SharedPublishedIndex index) {
  // A poisoned holder keeps its old snapshot.
  engine.app_index->with([&](SharedPublishedIndex& held) { held.swap(index); });
  // The old snapshot is released here, outside the lock, when no search holds it any more.
}

void publish_app_index(QueryEngine& engine, SharedSearchResults snapshot) {
  publish_prepared_index(engine, build_published_index(std::move(snapshot)));
}

std::size_t indexed_record_count(QueryEngine& engine) {
  std::size_t n = 0;
  engine.app_index->with([&](SharedPublishedIndex& index) { n = index ? index->size() : 0; });
  return n;
}

bool with_session_owner(QueryEngine& engine, const SearchEngineSession& session,
                        const std::function<void(SearchProvider&)>& f) {
  for (auto& entry : engine.providers) {
    bool owner = false;
    entry->with([&](std::unique_ptr<SearchProvider>& p) {
      owner = p->owns_search_engine(session);
      if (owner) f(*p);
    });
    if (owner) return true;
  }
  return false;
}

std::size_t engine_history_limit(QueryEngine& engine, const SearchEngineSession& session) {
  std::uint64_t limit = 0;
  with_session_owner(engine, session, [&](SearchProvider& p) { limit = p.engine_settings(session).history_limit; });
  return static_cast<std::size_t>(std::min<std::uint64_t>(limit, 50));
}

SearchEngineSettings session_engine_settings(QueryEngine& engine, const std::optional<SearchEngineSession>& session) {
  SearchEngineSettings settings = default_engine_settings();
  if (!session) return settings;
  with_session_owner(engine, *session, [&](SearchProvider& p) { settings = p.engine_settings(*session); });
  return settings;
}

std::optional<std::string> entry_prefix_for_result(QueryEngine& engine, std::string_view result_id) {
  for (auto& entry : engine.providers) {
    std::optional<std::string> prefix;
    entry->with([&](std::unique_ptr<SearchProvider>& p) { prefix = p->entry_engine_prefix(result_id); });
    if (prefix) return prefix;
  }
  return std::nullopt;
}

bool is_demoted_engine_entry(QueryEngine& engine, const SearchResult& result) {
  if (result.ranking_bias >= 0) return false;
  return entry_prefix_for_result(engine, result.id).has_value();
}

}  // namespace vemra::engine
