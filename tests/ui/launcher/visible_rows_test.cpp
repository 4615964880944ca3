#include <QTest>

#include "launcher_handlers_fixture.h"

namespace vemra::ui {
namespace {

using test_fixture::book;
using test_fixture::fixture_result;
using test_fixture::HandlersTest;

std::vector<SearchResult> books(std::size_t from, std::size_t to) {
  std::vector<SearchResult> out;
  for (std::size_t i = from; i < to; ++i) out.push_back(book(i));
  return out;
}

TEST(PageResults, NewIdsAreTakenUpTo256InAll) {
  SearchResult once_only = book(900);
  once_only.visibility = ResultVisibility::EmptyQueryOnly;
  struct Case {
    const char* name;
    std::vector<SearchResult> base;
    std::vector<SearchResult> page;
    bool drop_empty_query_only;
    std::vector<std::string> taken;
  };
  auto ids = [](const std::vector<SearchResult>& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs) out.push_back(r.id);
    return out;
  };
  const std::vector<SearchResult> page250 = books(250, 270);
  const Case cases[] = {
      {"repeats of shown ids and of the page itself are dropped", books(0, 3), {book(1), book(3), book(3), book(4)}, false,
       {"book-3", "book-4"}},
      {"with 250 shown a page of 20 adds 6", books(0, 250), page250, false, ids(books(250, 256))},
      {"a full answer takes nothing", books(0, 256), {book(300)}, false, {}},
      {"empty-query-only results are dropped when asked", {}, {once_only, book(1)}, true, {"book-1"}},
      {"and kept otherwise", {}, {once_only}, false, {"book-900"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids(take_new_page_results(c.base, c.page, c.drop_empty_query_only)), c.taken);
  }
}

TEST_F(HandlersTest, SessionPagesLoadNearTheEndOnlyAndStopWhenExhausted) {
  search("b x", 40);
  // 27 + 12 rows still leaves one row below: no page.
  visible_rows_changed_handler(state, 0, 27);
  test::settle();
  EXPECT_EQ(source->page_calls.load(), 0);
  // Several reports in one turn make one pass with the newest range.
  visible_rows_changed_handler(state, 0, 10);
  visible_rows_changed_handler(state, 0, 29);
  ASSERT_TRUE(test::wait_for([&] { return window->get_results_model()->rows().size() == 60; }));
  EXPECT_EQ(source->page_calls.load(), 1);
  EXPECT_EQ(source->last_offset.load(), 40u);
  EXPECT_EQ(row_ids()[59], "book-59");
  EXPECT_FALSE(window->get_loading_more());

  // A page of ids already shown adds nothing and ends the paging of this answer.
  source->page = [](std::size_t) { return books(0, 5); };
  visible_rows_changed_handler(state, 40, 59);
  ASSERT_TRUE(test::wait_for([&] { return source->page_calls.load() == 2; }));
  ASSERT_TRUE(test::drain_jobs());
  EXPECT_EQ(window->get_results_model()->rows().size(), 60u);
  source->page = {};
  visible_rows_changed_handler(state, 40, 59);
  ASSERT_TRUE(test::drain_jobs());
  EXPECT_EQ(source->page_calls.load(), 2);

  // A new answer pages afresh.
  search("b y", 40);
  visible_rows_changed_handler(state, 20, 39);
  ASSERT_TRUE(test::wait_for([&] { return window->get_results_model()->rows().size() == 60; }));
  EXPECT_EQ(source->page_calls.load(), 3);
}

TEST_F(HandlersTest, ScrollingTheListToItsEndLoadsTheNextPage) {
  search("b x", 40);
  window->set_selected_index(39);
  window->scroll_selected_result_into_view();
  ASSERT_TRUE(test::wait_for([&] { return window->get_results_model()->rows().size() == 60; }));
  EXPECT_EQ(source->last_offset.load(), 40u);
  // The selection stays on its result.
  EXPECT_EQ(row_ids()[static_cast<std::size_t>(window->get_selected_index())], "book-39");
}

TEST_F(HandlersTest, FilteredSessionKeepsPagingUntilTheAnswerIsFull) {
  source->session_size = 30;
  source->page = [](std::size_t offset) {
    std::vector<SearchResult> out = books(offset, offset + 19);
    out.push_back(fixture_result("app-" + std::to_string(offset), "App", ResultCategory::Application));
    return out;
  };
  search("b x", 30);
  // No chips for one kind; the first page brings applications.
  visible_rows_changed_handler(state, 0, 30);
  ASSERT_TRUE(test::wait_for([&] { return window->get_results_model()->rows().size() == 50; }));
  window->invoke_category_filter_chosen(std::string("application"));
  ASSERT_EQ(window->get_category_filter(), "application");
  // Each page adds one row to the filtered view, which stays short, so pages follow until the
  // answer holds 256 results.
  ASSERT_TRUE(test::wait_for([&] { return state->launcher->list_state.results->size() == kMaxAnswerResults; }, 20000));
  ASSERT_TRUE(test::drain_jobs());
  EXPECT_EQ(source->page_calls.load(), 12);
  // The last page could take only 6 of its results, none of them an application.
  EXPECT_EQ(window->get_results_model()->rows().size(), 11u);
  EXPECT_FALSE(window->get_loading_more());
}

TEST_F(HandlersTest, RootQueryNeverPages) {
  for (int i = 0; i < 20; ++i) source->root.push_back(fixture_result("a" + std::to_string(i), "Fixture " + std::to_string(i), ResultCategory::Application));
  // The root list shows a few rows of the section; the answer holds all 20.
  search("fixture", 0);
  visible_rows_changed_handler(state, 0, 20);
  ASSERT_TRUE(test::drain_jobs());
  EXPECT_EQ(source->page_calls.load(), 0);
}

TEST_F(HandlersTest, PageThatArrivesAfterTypingIsDropped) {
  search("b x", 40);
  source->gate.close();
  visible_rows_changed_handler(state, 0, 39);
  // The busy indicator shows while the page takes long.
  ASSERT_TRUE(test::wait_for([&] { return window->get_loading_more(); }));
  // The source is busy with the page, so the new answer waits for it.
  window->set_search_text("b z");
  invoke_search_text_edited(window, "b z");
  EXPECT_FALSE(window->get_loading_more());
  source->gate.release();
  ASSERT_TRUE(test::wait_for([&] { return source->page_calls.load() == 1 && window->get_results_ready(); }));
  ASSERT_TRUE(test::drain_jobs());
  EXPECT_EQ(window->get_results_model()->rows().size(), 40u);
  EXPECT_FALSE(window->get_loading_more());
}

class CategoryFilter : public HandlersTest {
 protected:
  void SetUp() override {
    HandlersTest::SetUp();
    source->root = {
        fixture_result("app-1", "Fixture alpha", ResultCategory::Application),
        fixture_result("game-1", "Fixture beta", ResultCategory::Game),
        fixture_result("app-2", "Fixture gamma", ResultCategory::Application),
        fixture_result("doc-1", "Fixture delta", ResultCategory::Document),
        fixture_result("game-2", "Fixture epsilon", ResultCategory::Game),
    };
    search("fixture", 5);
  }
};

TEST_F(CategoryFilter, ChosenChipNarrowsRowsAndKeepsTheSelectedResult) {
  window->set_selected_index(static_cast<int>(row_of("game-2")));
  // A real click on the "game" chip.
  QQuickItem* chip = nullptr;
  for (QQuickItem* item : test::find_items(window, "category_chip")) {
    QQuickItem* label = test::find_item_below(item, "category_chip_label");
    if (label && label->property("text").toString().startsWith("Game")) chip = item;
  }
  ASSERT_NE(chip, nullptr);
  QTest::mouseClick(window->window(), Qt::LeftButton, {}, test::window_rect(chip).center().toPoint());
  ASSERT_TRUE(test::wait_for([&] { return window->get_results_model()->rows().size() == 2; }));
  EXPECT_EQ(window->get_category_filter(), "game");
  EXPECT_EQ(window->get_results_model()->rows()[static_cast<std::size_t>(window->get_selected_index())].result_id,
            "game-2");

  // The selected game is not a document: the first row is selected.
  window->invoke_category_filter_chosen(std::string("document"));
  EXPECT_EQ(row_ids(), std::vector<std::string>{"doc-1"});
  EXPECT_EQ(window->get_selected_index(), 0);

  // The chip already chosen, and a kind without a chip, change nothing.
  const auto model = window->get_results_model();
  for (const char* text : {"document", "website", ""}) {
    window->invoke_category_filter_chosen(std::string(text));
    EXPECT_EQ(window->get_results_model(), model) << text;
    EXPECT_EQ(window->get_category_filter(), "document") << text;
  }

  window->invoke_category_filter_chosen(std::string("all"));
  EXPECT_EQ(window->get_results_model()->rows().size(), 5u);
  EXPECT_EQ(row_ids()[static_cast<std::size_t>(window->get_selected_index())], "doc-1");
}

TEST_F(CategoryFilter, NothingChangesBeforeTheAnswerIsCurrent) {
  window->set_results_ready(false);
  window->invoke_category_filter_chosen(std::string("game"));
  EXPECT_EQ(window->get_category_filter(), "all");
  EXPECT_EQ(window->get_results_model()->rows().size(), 5u);
}

}  // namespace
}  // namespace vemra::ui
