#include "ui/launcher/query_run.h"

#include "core/engine/query_engine.h"
#include "core/engine/matching.h"
#include "core/engine/published_index.h"
#include "core/engine/query_text.h"

namespace vemra::ui {

SearchOutcome run_search_query(engine::QueryEngine& engine, const engine::QueryContext& context,
                               bool show_advanced_details, const RowSources& sources) {
  SearchOutcome outcome;
  const std::string& text = context.text();
  std::optional<SearchEngineSession> session = context.session();

  auto results = engine.execute_search(context, engine::ResultLimit::Best256);

  if (results.empty()) outcome.empty_state_row = engine.empty_state_row(session, text);

  if (session) {
    const auto entry_row = engine.engine_entry(*session);
    if (entry_row) {
      outcome.session_glyph = builtin_glyph_name(entry_row->icon);
      if (outcome.session_glyph.empty()) outcome.session_entry_row = *entry_row;
    }
  }

  std::optional<std::size_t> best;
  const std::string q = engine::normalize_query(text);
  if (!session && !q.empty()) {
    const engine::KeywordSet common = engine::common_keywords_of(results);
    engine::MatchScratch scratch;
    // With the matched positions a fuzzy answer can count as strong (initials, a tight run).
    const bool fuzzy = engine.fuzzy_search();
    for (std::size_t i = 0; i < results.size(); ++i) {
      const SearchResult& r = results[i];
      if (engine.is_demoted_engine_entry(r) || effective_result_category(r) == ResultCategory::Command) continue;
      const auto match = engine::match_candidate(q, r.title, r.aliases, r.metadata.keywords, r.metadata.context,
                                                 r.metadata.technical, common,
                                                 engine::MatchOptions{.fuzzy = fuzzy, .want_positions = true}, scratch);
      if (match && match->strong) {
        best = i;
        break;
      }
    }
  }

  outcome.rows.reserve(results.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    const SearchResult& r = results[i];
    std::optional<std::string> badge;
    if (!session) badge = engine.entry_prefix_for_result(r.id);
    PreparedResultRow row = build_result_row(r, show_advanced_details, badge, is_favorite(engine, r.id),
                                             engine.is_demoted_engine_entry(r), sources);
    row.best_match_candidate = best && *best == i;
    outcome.rows.push_back(std::move(row));
  }

  outcome.session_active = session.has_value();
  outcome.mode = session ? QueryMode::Session : (is_blank(text) ? QueryMode::Empty : QueryMode::Typed);
  outcome.session = std::move(session);
  outcome.results = std::make_shared<const std::vector<SearchResult>>(std::move(results));
  return outcome;
}

}  // namespace vemra::ui
