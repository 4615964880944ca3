// The result list's fade-in after an answer, through the real window offscreen.
#include <QQuickItem>
#include <QSignalSpy>

#include "ui/launcher/launcher_view_model_p.h"
#include "ui/launcher/result_view.h"
#include "launcher_handlers_fixture.h"

namespace vemra::ui {
namespace {

using test_fixture::fixture_result;
using test_fixture::HandlersTest;

class ResultsReveal : public HandlersTest {
 protected:
  void SetUp() override {
    HandlersTest::SetUp();
    source->root = {fixture_result("a", "Alpha fixture", ResultCategory::Document),
                    fixture_result("b", "Beta fixture", ResultCategory::Document)};
    list = test::find_item(window, "results_view");
    ASSERT_NE(list, nullptr);
  }
  bool revealed() const { return window->get_results_revealed(); }
  float opacity() const { return window->get_results_opacity(); }

  QQuickItem* list = nullptr;
};

TEST(ResultsRevealAtStart, ANewWindowShowsItsResultsWhole) {
  test::ensure_offscreen_app();
  auto window = test::make_shown_window();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->get_results_revealed());
  EXPECT_EQ(window->get_results_opacity(), 1.0f);
  EXPECT_EQ(test::find_item(window, "results_view")->opacity(), 1.0);
}

TEST_F(ResultsReveal, AnAnswerFadesInWithAnimationsOn) {
  window->set_animations_enabled(true);
  QSignalSpy revealed_changes(&window->view_model(), &LauncherViewModel::results_revealed_changed);
  QSignalSpy opacity_changes(&window->view_model(), &LauncherViewModel::results_opacity_changed);
  QSignalSpy list_opacity(list, SIGNAL(opacityChanged()));
  search("fixture", 2);
  ASSERT_TRUE(test::wait_for([&] { return revealed() && opacity() == 1.0f && list->opacity() == 1.0; }, 20000));
  // Hidden first, then revealed; the list's opacity passed through the animation's steps.
  EXPECT_EQ(revealed_changes.count(), 2);
  EXPECT_EQ(opacity_changes.count(), 2);
  EXPECT_GT(list_opacity.count(), 2);
}

TEST_F(ResultsReveal, NoFadeWithAnimationsOff) {
  window->set_animations_enabled(false);
  QSignalSpy revealed_changes(&window->view_model(), &LauncherViewModel::results_revealed_changed);
  QSignalSpy list_opacity(list, SIGNAL(opacityChanged()));
  search("fixture", 2);
  EXPECT_EQ(revealed_changes.count(), 0);
  EXPECT_EQ(list_opacity.count(), 0);
  EXPECT_TRUE(revealed());
  EXPECT_EQ(list->opacity(), 1.0);
}

TEST_F(ResultsReveal, OnlyTheNewestRevealShowsTheRows) {
  search("fixture", 2);
  const std::uint64_t current = state->launcher->reveal.current();
  struct Case {
    const char* name;
    std::uint64_t generation;
    bool shows;
  };
  const Case cases[] = {
      {"a reveal of older rows (a newer text arrived)", current - 1, false},
      {"the reveal of the rows shown", current, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->set_results_revealed(false);
    window->set_results_opacity(kResultsFadeFrom);
    reveal_results(state->launcher, c.generation);
    EXPECT_EQ(revealed(), c.shows);
    EXPECT_EQ(opacity(), c.shows ? 1.0f : kResultsFadeFrom);
  }
}

}  // namespace
}  // namespace vemra::ui
