#include "ui/launcher/activation_p.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <thread>

#include "launcher_fixture.h"
#include "ui/launcher/result_view.h"
#include "ui/shared/event_loop.h"
#include "utils/background_queue.h"

namespace vemra::ui {
namespace {

SearchResult app(std::string id, ResultCategory category = ResultCategory::Application) {
  SearchResult r;
  r.id = id;
  r.title = "Title " + id;
  r.category = category;
  r.icon = IconSpec::named("book");
  r.launch_target = Path("/opt/apps/" + id);
  return r;
}

// A detail source that answers at once, or once released when made held.
class SlowDetails final : public engine::DetailProvider {
 public:
  explicit SlowDetails(bool held = false) {
    if (!held) release();
  }
  bool owns_result_detail(const SearchResult& r) override { return r.id.starts_with("plugin"); }
  std::optional<DetailView> immediate_detail(const SearchResult&, const std::string&) override { return std::nullopt; }
  Result<DetailView> load_plugin_detail(const SearchResult& r, const std::string&) override {
    ++calls;
    released_.wait();
    DetailView view;
    view.title = "Answer " + r.id;
    return view;
  }
  DetailView plugin_detail_fallback(const SearchResult&, const std::string&) override { return {}; }
  void release() { release_.set_value(); }

  std::atomic<int> calls{0};

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

// Every background worker held at once, so that jobs queued meanwhile wait their turn.
class BusyWorkers {
 public:
  BusyWorkers() {
    for (std::size_t i = 0; i < kBackgroundWorkers; ++i) {
      EXPECT_TRUE(submit_background_task([this] {
        started_.count_down();
        released_.wait();
      }));
    }
    started_.wait();
  }
  void release() { release_.set_value(); }

 private:
  std::latch started_{static_cast<std::ptrdiff_t>(kBackgroundWorkers)};
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

struct Fixture {
  LauncherWindowHandle window;
  SharedLauncherState state = std::make_shared<LauncherState>();

  explicit Fixture(std::vector<SearchResult> results) {
    test::ensure_offscreen_app();
    window = test::make_shown_window();
    state->engine = std::shared_ptr<engine::QueryEngine>(engine::create_query_engine({}, {}));
    state->window = window;
    apply(std::move(results), 1);
  }

  void apply(std::vector<SearchResult> results, std::uint64_t generation) {
    SearchOutcome outcome;
    for (const auto& r : results) {
      outcome.rows.push_back(build_result_row(r, false, std::nullopt, false, false, {}));
      outcome.rows.back().best_match_candidate = false;  // as the query run leaves rows without a best match
    }
    outcome.results = std::make_shared<const std::vector<SearchResult>>(std::move(results));
    outcome.mode = QueryMode::Typed;
    apply_search_results(state, generation, "ti", std::move(outcome), SelectionPolicy::ResetToTop);
  }
};

TEST(Activation, AppliedResultsFillTheListAndAStaleAnswerChangesNothing) {
  Fixture f({app("a"), app("b"), app("c", ResultCategory::Document)});
  f.state->query_run.issue();  // run 1
  f.apply({app("a"), app("b"), app("c", ResultCategory::Document)}, 1);
  ASSERT_EQ(f.window->get_results_model()->rows().size(), 3u);
  EXPECT_EQ(f.window->get_selected_index(), 0);
  EXPECT_TRUE(f.window->get_results_ready());
  EXPECT_EQ(f.window->get_category_filters()->rows().size(), 3u);
  EXPECT_EQ(f.window->get_results_model()->rows()[0].section_id, "application");

  f.state->query_run.issue();  // run 2
  f.apply({app("z")}, 1);
  EXPECT_EQ(f.window->get_results_model()->rows().size(), 3u);
}

TEST(Activation, LaunchRunsOnceAndHidesTheWindow) {
  Fixture f({});
  f.state->query_run.issue();  // run 1
  f.apply({app("a")}, 1);
  std::atomic<int> launches{0};
  std::promise<void> second_asked;
  std::shared_future<void> asked = second_asked.get_future().share();
  f.state->activate_search_result = [&launches, asked](const SearchResult&) -> Status {
    ++launches;
    asked.wait();  // still launching when the second activation comes
    return {};
  };
  f.state->launcher_visible = true;
  activate_result_row(f.state, 0);
  activate_result_row(f.state, 0);
  second_asked.set_value();
  ASSERT_TRUE(test::wait_for([&] { return !f.state->activation_busy && launches.load() > 0; }));
  ASSERT_TRUE(test::drain_jobs());
  EXPECT_EQ(launches.load(), 1);
  EXPECT_EQ(launches.load(), 1);
  EXPECT_FALSE(f.state->launcher_visible);
  EXPECT_FALSE(f.window->window()->isVisible());
}

TEST(Activation, ALaunchTheUserTypedPastIsRememberedButLeavesTheWindow) {
  Fixture f({});
  f.state->query_run.issue();  // run 1
  f.apply({app("a")}, 1);
  f.window->set_search_text("ti");
  f.state->launcher_visible = true;
  std::atomic<int> launches{0};
  f.state->activate_search_result = [&launches](const SearchResult&) -> Status {
    ++launches;
    return {};
  };
  activate_result_row(f.state, 0);
  // An edit before the answer reaches the event loop.
  f.state->text_edit.invalidate();
  ASSERT_TRUE(test::wait_for([&] { return !f.state->activation_busy; }));
  EXPECT_EQ(launches.load(), 1);
  ASSERT_EQ(f.state->query_history.entries.size(), 1u);
  EXPECT_EQ(f.state->query_history.entries[0].text, "ti");
  EXPECT_TRUE(f.state->launcher_visible);
  EXPECT_TRUE(f.window->window()->isVisible());
}

TEST(Activation, HeaderIconCrossFadesFromTheLeftSessionToTheEnteredOne) {
  Fixture f({});
  f.window->set_animations_enabled(true);
  QQuickItem* first = test::find_item(f.window, "header_first_slot");
  QQuickItem* second = test::find_item(f.window, "header_second_slot");
  ASSERT_TRUE(first && second);
  struct Step {
    const char* name;
    bool session;
    const char* left;     // the first slot, faded out at the end
    const char* entered;  // the second slot, shown at the end
  };
  const Step steps[] = {{"entering bookmarks", true, "", "bookmark"}, {"leaving them", false, "bookmark", ""}};
  StalenessTicket::Token generation = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    generation = f.state->query_run.issue();
    SearchOutcome outcome;
    outcome.session_active = step.session;
    outcome.session_glyph = step.session ? "bookmark" : "";
    if (step.session) outcome.session = SearchEngineSession{};
    outcome.results = std::make_shared<const std::vector<SearchResult>>();
    apply_search_results(f.state, generation, step.session ? "bm " : "", std::move(outcome),
                         SelectionPolicy::ResetToTop);
    EXPECT_EQ(f.window->get_header_glyph_primary(), step.left);
    EXPECT_EQ(f.window->get_header_glyph_secondary(), step.entered);
    ASSERT_TRUE(test::wait_for([&] { return first->width() == 0 && second->width() == 24; }));
  }
}

TEST(Activation, EnterOnACalculatorRowCopiesTheValueAndHides) {
  Fixture f({});
  f.state->query_run.issue();  // run 1
  SearchResult sum = app("calculator:2+2", ResultCategory::Calculator);
  sum.title = "= 4";
  sum.launch_target = Path();
  f.apply({sum}, 1);
  bool launched = false;
  f.state->activate_search_result = [&launched](const SearchResult&) -> Status {
    launched = true;
    return Error("launch target is empty");
  };
  f.state->launcher_visible = true;
  activate_result_row(f.state, 0);
  test::settle();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "4");
  EXPECT_FALSE(launched);
  EXPECT_EQ(f.window->get_error_text(), "");
  EXPECT_FALSE(f.state->launcher_visible);
  EXPECT_FALSE(f.window->window()->isVisible());
}

// A plugin's row without an action only informs: Enter on it starts no launch, shows no failure
// (in either language), records nothing and leaves the window, its text and selection as they are.
TEST(Activation, EnterOnARowWithNothingToOpenLeavesTheWindowAsItIs) {
  for (const char* language : {"en", "zh-CN"}) {
    SCOPED_TRACE(language);
    Fixture f({});
    f.state->query_run.issue();  // run 1
    SearchResult info = app("plugin:weather:now", ResultCategory::Other);
    info.launch_target = Path();
    f.apply({app("a"), info}, 1);
    f.state->ui_language = language;
    f.window->set_search_text("weather");
    f.window->set_selected_index(1);
    f.state->launcher_visible = true;
    std::atomic<int> launches{0};
    f.state->activate_search_result = [&launches](const SearchResult&) -> Status {
      ++launches;
      return Error("launch target is empty");
    };
    activate_result_row(f.state, 1);
    ASSERT_TRUE(test::drain_jobs());
    EXPECT_EQ(launches.load(), 0);
    EXPECT_FALSE(f.state->activation_busy);
    EXPECT_EQ(f.window->get_error_text(), "");
    EXPECT_TRUE(f.state->query_history.entries.empty());
    EXPECT_TRUE(f.state->launcher_visible);
    EXPECT_TRUE(f.window->window()->isVisible());
    EXPECT_EQ(f.window->get_search_text(), "weather");
    EXPECT_EQ(f.window->get_selected_index(), 1);

    // The row beside it still launches.
    activate_result_row(f.state, 0);
    ASSERT_TRUE(test::wait_for([&] { return launches.load() == 1 && !f.state->activation_busy; }));
  }
}

TEST(Activation, FailedLaunchShowsTheTranslatedMessage) {
  Fixture f({});
  f.state->query_run.issue();  // run 1
  f.apply({app("a")}, 1);
  f.state->ui_language = "en";
  f.state->activate_search_result = [](const SearchResult&) -> Status {
    return Error("window target changed; search again");
  };
  activate_result_row(f.state, 0);
  ASSERT_TRUE(test::wait_for([&] { return !f.window->get_error_text().empty(); }));
  EXPECT_EQ(f.window->get_error_text(), "This window changed. Search again.");
}

TEST(Activation, NothingHappensBeforeTheAnswerArrives) {
  Fixture f({});
  f.state->query_run.issue();  // run 1
  f.apply({app("a")}, 1);
  f.window->set_results_ready(false);
  bool launched = false;
  f.state->activate_search_result = [&launched](const SearchResult&) -> Status {
    launched = true;
    return {};
  };
  activate_result_row(f.state, 0);
  EXPECT_FALSE(f.state->activation_busy);
  test::settle();
  EXPECT_FALSE(launched);
}

TEST(Activation, SlowDynamicDetailShowsLoadingThenTheAnswer) {
  Fixture f({});
  auto details = std::make_shared<SlowDetails>(true);
  f.state->detail_providers.push_back(details);
  f.state->query_run.issue();  // run 1
  SearchResult plugin = app("plugin-1");
  plugin.actions.push_back(Action{Action::OpenDetail{}});
  f.apply({plugin}, 1);
  activate_result_row(f.state, 0);
  EXPECT_TRUE(f.window->get_detail_open());
  ASSERT_TRUE(test::wait_for([&] { return f.window->get_detail_title() == "Title plugin-1"; }));
  ASSERT_EQ(f.window->get_detail_blocks_model()->rows().size(), 1u);
  EXPECT_EQ(f.window->get_detail_blocks_model()->rows()[0].kind, "loading");
  details->release();
  ASSERT_TRUE(test::wait_for([&] { return f.window->get_detail_title() == "Answer plugin-1"; }));
}

TEST(Activation, ADetailJobOvertakenBeforeItRunsNeverAsksItsProvider) {
  Fixture f({});
  auto details = std::make_shared<SlowDetails>();
  f.state->detail_providers.push_back(details);
  f.state->query_run.issue();  // run 1
  SearchResult plugin = app("plugin-3");
  plugin.actions.push_back(Action{Action::OpenDetail{}});
  f.apply({plugin}, 1);
  BusyWorkers busy;
  activate_result_row(f.state, 0);
  // A selection change, Escape or an edit: the request waiting in the queue is overtaken.
  (void)begin_detail_request(*f.state);
  busy.release();
  ASSERT_TRUE(test::drain_jobs());
  EXPECT_EQ(details->calls.load(), 0);
  EXPECT_NE(f.window->get_detail_title(), "Answer plugin-3");
}

TEST(Activation, QuickDynamicDetailNeverShowsLoading) {
  Fixture f({});
  f.state->detail_providers.push_back(std::make_shared<SlowDetails>());
  f.state->query_run.issue();  // run 1
  SearchResult plugin = app("plugin-2");
  plugin.actions.push_back(Action{Action::OpenDetail{}});
  f.apply({plugin}, 1);
  bool saw_loading = false;
  activate_result_row(f.state, 0);
  ASSERT_TRUE(test::wait_for([&] {
    saw_loading = saw_loading || f.window->get_detail_title() == "Title plugin-2";
    return f.window->get_detail_title() == "Answer plugin-2";
  }));
  // The loading view's timer was started first, with the same delay: it has fired once this has.
  auto past_delay = std::make_shared<bool>(false);
  ASSERT_TRUE(start_single_shot(kLoadingDetailDelayMs, [past_delay] { *past_delay = true; }));
  ASSERT_TRUE(test::wait_for([&] {
    saw_loading = saw_loading || f.window->get_detail_title() != "Answer plugin-2";
    return *past_delay;
  }));
  ASSERT_TRUE(test::drain_jobs());
  saw_loading = saw_loading || f.window->get_detail_title() != "Answer plugin-2";
  EXPECT_FALSE(saw_loading);
}

}  // namespace
}  // namespace vemra::ui
