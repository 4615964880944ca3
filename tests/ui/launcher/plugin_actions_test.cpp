/*
 * Drives plugin actions through the launcher window and checks the status text, error text and
 * launch counts that follow. SetUp routes the launcher's execute_plugin_action into a shared
 * Plugin, then opens the detail view of its one result, so button clicks and submitted menu
 * actions both end in Plugin::run. A shut gate holds one action inside run, which lets a test
 * choose the order of replies. Where a click should have no effect, the test drains the jobs
 * before it looks.
 */
#include <QTest>

#include "launcher_handlers_fixture.h"

namespace vemra::ui {
namespace {

using test_fixture::fixture_result;
using test_fixture::Gate;
using test_fixture::HandlersTest;

// A plugin stand-in: the action "fail" fails, an action waits at its gate while it is shut,
// every other action answers with its id.
struct Plugin {
  // Guards calls and gates, since run can be held on another thread while the test polls count.
  std::mutex mutex;
  std::vector<std::string> calls;
  std::map<std::string, std::shared_ptr<Gate>> gates;

  Result<PluginActionReply> run(const SearchResult& r, const std::string& id) {
    std::shared_ptr<Gate> gate;
    {
      std::lock_guard lock(mutex);
      // Recorded before the wait, so count already shows 1 while the action is held at its gate.
      calls.push_back(id);
      if (auto it = gates.find(id); it != gates.end()) gate = it->second;
    }
    // Waits with the mutex released; holding it here would block count and shut until the gate
    // opened.
    if (gate) gate->pass();
    if (id == "fail") return Error("plugin is disabled");
    return PluginActionReply{"Done " + id, r.id};
  }
  std::shared_ptr<Gate> shut(const std::string& id) {
    auto gate = std::make_shared<Gate>();
    gate->close();
    std::lock_guard lock(mutex);
    gates[id] = gate;
    return gate;
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
};

class PluginActions : public HandlersTest {
 protected:
  void SetUp() override {
    HandlersTest::SetUp();
    SearchResult r = fixture_result("plugin:demo:item", "Fixture item", ResultCategory::Other);
    DetailView view;
    view.title = "Item";
    // The order fixes the indices used by the tests: 0 is open, 1 is fail, 2 is already out of
    // range.
    view.actions = {{"open", "Open", std::nullopt}, {"fail", "Fail", std::nullopt}};
    r.detail = view;
    source->root = {r};
    // The lambda owns a share of the Plugin, which therefore lives as long as the launcher can
    // call it.
    state->launcher->execute_plugin_action = [p = plugin](engine::QueryEngine&, const SearchResult& result,
                                                          const std::string& id) { return p->run(result, id); };
    search("fixture", 1);
    ASSERT_TRUE(test::wait_for([&] { return window->get_detail_open(); }));
  }
  // Launches of the result counted for this (normalised) query.
  std::uint32_t launches_of(const std::string& id, const std::string& query) {
    const engine::HistoryState snapshot = history->snapshot();
    const auto it = snapshot.file.items.find(id);
    if (it == snapshot.file.items.end()) return 0;
    const auto per_query = it->second.query_launches.find(query);
    return per_query == it->second.query_launches.end() ? 0 : per_query->second;
  }
  void click_action_button(int index) {
    auto buttons = test::find_items(window, "detail_action_button");
    // Sorted by left edge, so index 0 means the leftmost button whatever order the items were
    // found in.
    std::sort(buttons.begin(), buttons.end(),
              [](QQuickItem* a, QQuickItem* b) { return test::window_rect(a).x() < test::window_rect(b).x(); });
    ASSERT_GT(buttons.size(), static_cast<std::size_t>(index));
    QTest::mouseClick(window->window(), Qt::LeftButton, {}, test::window_rect(buttons[index]).center().toPoint());
  }

  std::shared_ptr<Plugin> plugin = std::make_shared<Plugin>();
};

TEST_F(PluginActions, DetailButtonRunsTheActionAndCountsAUse) {
  click_action_button(0);
  ASSERT_TRUE(test::wait_for([&] { return window->get_action_status_text() == "Done open"; }));
  EXPECT_EQ(window->get_action_status_row_id(), "plugin:demo:item");
  EXPECT_EQ(window->get_action_status_badge(), "plugin:demo:item");
  EXPECT_EQ(window->get_error_text(), "");
  ASSERT_TRUE(test::wait_for([&] { return launches_of("plugin:demo:item", "fixture") == 1; }));
  // Neither hidden nor cleared.
  EXPECT_EQ(window->get_search_text(), "fixture");
}

TEST_F(PluginActions, FailedDetailActionShowsTheErrorAndCountsNothing) {
  window->invoke_detail_action_clicked(1);
  ASSERT_TRUE(test::wait_for([&] { return window->get_error_text() == "plugin is disabled"; }));
  // The error text alone does not prove that all work is done; a late count must land before the
  // zero is checked.
  ASSERT_TRUE(test::drain_jobs());
  EXPECT_EQ(launches_of("plugin:demo:item", "fixture"), 0u);
}

TEST_F(PluginActions, ButtonBeyondTheViewsActionsOrWithoutSelectionDoesNothing) {
  window->invoke_detail_action_clicked(2);
  window->invoke_detail_action_clicked(-1);
  // Index 0 is valid for the view, so here the missing selection alone must stop the action.
  window->set_selected_index(-1);
  window->invoke_detail_action_clicked(0);
  ASSERT_TRUE(test::drain_jobs());
  EXPECT_EQ(plugin->count(), 0u);
}

TEST_F(PluginActions, ReplyForAnOlderQueryIsDropped) {
  auto gate = plugin->shut("open");
  window->invoke_detail_action_clicked(0);
  ASSERT_TRUE(test::wait_for([&] { return plugin->count() == 1; }));
  // A trailing space is enough to make this a newer query, though one row is still expected.
  search("fixture ", 1);
  gate->release();
  ASSERT_TRUE(test::drain_jobs());
  EXPECT_EQ(window->get_action_status_text(), "");
}

TEST_F(PluginActions, MenuActionsApplyTheirRepliesAsTheyArrive) {
  const SearchResult r = fixture_result("plugin:demo:item", "Fixture item", ResultCategory::Other);
  auto slow = plugin->shut("first");
  submit_window_plugin_action(state, r, "first");
  submit_window_plugin_action(state, r, "second");
  ASSERT_TRUE(test::wait_for([&] { return window->get_action_status_text() == "Done second"; }));
  slow->release();
  // The overtaken reply is still applied and replaces the later action's text.
  ASSERT_TRUE(test::wait_for([&] { return window->get_action_status_text() == "Done first"; }));
  // A menu action is not a use of the result.
  EXPECT_EQ(launches_of("plugin:demo:item", "fixture"), 0u);
}

}  // namespace
}  // namespace vemra::ui
