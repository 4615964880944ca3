#include "launcher_handlers_fixture.h"

namespace vemra::ui {
namespace {

using test_fixture::fixture_result;
using test_fixture::HandlersTest;

class SearchEdits : public HandlersTest {
 protected:
  void SetUp() override {
    HandlersTest::SetUp();
    for (int i = 0; i < 3; ++i) {
      source->root.push_back(fixture_result("f" + std::to_string(i), "Fixture " + std::to_string(i),
                                            ResultCategory::Application));
    }
  }
  QueryRequest request(std::string text, std::optional<SearchEngineSession> session, bool recognise) {
    QueryRequest r;
    r.generation = 7;
    r.text = text;
    r.context = engine::QueryContext(std::move(text), std::move(session));
    r.recognise_in_job = recognise;
    r.engine = state->launcher->engine;
    return r;
  }
};

TEST_F(SearchEdits, TheJobAnswersFromItsRequestAlone) {
  SearchEngineSession books{"books", "Books", "", "b ", "x", SessionMode::Search, {}};
  struct Case {
    const char* name;
    QueryRequest request;
    bool session_active;
    std::size_t rows;
  };
  const Case cases[] = {
      {"a root text searches the root", request("fixture", std::nullopt, false), false, 3},
      {"a keyword is looked for when asked", request("b x", std::nullopt, true), true, 40},
      {"and not when the event loop decided there is none", request("b x", std::nullopt, false), false, 0},
      {"a decided session is searched as given", request("x", books, false), true, 40},
  };
  for (const Case& c : cases) {
    const QueryAnswer answer = run_query_job(c.request);
    EXPECT_EQ(answer.generation, 7u) << c.name;
    EXPECT_EQ(answer.text, c.request.text) << c.name;
    EXPECT_EQ(answer.outcome.session_active, c.session_active) << c.name;
    EXPECT_EQ(answer.outcome.rows.size(), c.rows) << c.name;
  }
}

TEST_F(SearchEdits, ANewTextInvalidatesTheRunBeforeItAndItsJobSearchesNothing) {
  search("fixture", 3);
  const engine::QueryContext before = state->launcher->current_query;
  const engine::QueryContext page_of_before = before.refined("x", std::nullopt);
  search("b x", 40);
  EXPECT_FALSE(before.is_valid());
  EXPECT_FALSE(page_of_before.is_valid());
  EXPECT_TRUE(state->launcher->current_query.is_valid());

  QueryRequest stale = request("fixture", std::nullopt, false);
  stale.context = before;
  const QueryAnswer answer = run_query_job(stale);
  EXPECT_TRUE(answer.cancelled);
  EXPECT_TRUE(answer.outcome.rows.empty());
}

TEST_F(SearchEdits, AnAnswerOfAnOlderRunIsDropped) {
  search("fixture", 3);
  const std::uint64_t current = state->launcher->query_run.current();
  QueryRequest older = request("b x", std::nullopt, true);
  older.generation = current - 1;
  receive_query_answer(state, run_query_job(older));
  test::settle();
  EXPECT_EQ(window->get_results_model()->rows().size(), 3u);
  EXPECT_FALSE(window->get_session_active());

  QueryRequest now = request("b x", std::nullopt, true);
  now.generation = current;
  receive_query_answer(state, run_query_job(now));
  test::settle();
  EXPECT_EQ(window->get_results_model()->rows().size(), 40u);
  EXPECT_TRUE(window->get_session_active());
}

TEST_F(SearchEdits, ARerunAfterTheIndexChangedKeepsTheSelectedResult) {
  search("fixture", 3);
  window->set_selected_index(static_cast<int>(row_of("f2")));
  test::settle();
  // The index changed: a new result comes first.
  source->root.insert(source->root.begin(), fixture_result("f9", "Fixture 9", ResultCategory::Application));
  const std::uint64_t before = state->launcher->query_run.current();
  rerun_current_query(state);
  ASSERT_TRUE(test::wait_for([&] {
    return state->launcher->query_run.current() > before && window->get_results_model()->rows().size() == 4u;
  }));
  test::settle();
  EXPECT_EQ(window->get_selected_index(), static_cast<int>(row_of("f2")));
  EXPECT_EQ(window->get_search_text(), "fixture");
}

}  // namespace
}  // namespace vemra::ui
