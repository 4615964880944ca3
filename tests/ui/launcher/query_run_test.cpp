#include "ui/launcher/query_run.h"

#include "launcher_handlers_fixture.h"

namespace vemra::ui {
namespace {

using test_fixture::fixture_result;
using test_fixture::HandlersTest;

class QueryRun : public HandlersTest {};

// Only a strong match is pinned as the best match; a fuzzy answer is strong only with the
// matcher's positions (initials, or a tight run of letters) and a query of three characters.
TEST_F(QueryRun, AFuzzyMatchIsTheBestMatchOnlyWhenItsPositionsMakeItStrong) {
  source->root = {fixture_result("code", "Visual Studio Code", ResultCategory::Application)};
  state->launcher->engine->set_fuzzy_search(true);
  struct Case {
    const char* query;
    bool best;
  };
  const Case cases[] = {
      {"vsc", true},   // every matched letter starts a word
      {"vsd", false},  // the "d" is inside "Code": scattered letters
      {"vs", false},   // two letters are never strong by fuzzy matching
  };
  for (const Case& c : cases) {
    const SearchOutcome outcome =
        run_search_query(*state->launcher->engine, engine::QueryContext(c.query), false, RowSources{});
    ASSERT_EQ(outcome.rows.size(), 1u) << c.query;
    EXPECT_EQ(outcome.rows[0].best_match_candidate, c.best) << c.query;
  }
}

// The engine looks a shown row up among the shown results first, so a result that no index
// holds (a provider's answer) is found once the list shows it.
TEST_F(QueryRun, TheFilledListIsWhatTheEngineFindsFirst) {
  source->root = {fixture_result("only-shown", "Only shown", ResultCategory::Application)};
  EXPECT_FALSE(state->launcher->engine->find_indexed_result("only-shown"));
  search("only", 1);
  const auto found = state->launcher->engine->find_indexed_result("only-shown");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->title, "Only shown");
}

}  // namespace
}  // namespace vemra::ui
