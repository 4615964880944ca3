#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <sys/stat.h>

#include "launcher_handlers_fixture.h"

namespace vemra::ui {
namespace {

namespace fs = std::filesystem;
using test_fixture::fixture_result;
using test_fixture::HandlersTest;
using test_fixture::ImageServer;
using test_fixture::png_bytes;

// Records its arguments, one a line, under $LOGDIR in a file named after itself.
constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$@\" > \"$LOGDIR/$(basename \"$0\").tmp\"\n"
    "mv \"$LOGDIR/$(basename \"$0\").tmp\" \"$LOGDIR/$(basename \"$0\")\"\n";

std::string clipboard_text() { return QGuiApplication::clipboard()->text().toStdString(); }

class ContextMenu : public HandlersTest {
 protected:
  void SetUp() override {
    HandlersTest::SetUp();
    fs::create_directories(dir / "log");
    for (const char* name : {"xdg-open", "pkexec"}) {
      const fs::path p = dir.write("bin/" + std::string(name), kRecorder);
      ::chmod(p.c_str(), 0755);
    }
    tool = dir.write("apps/tool.exe", "#!/bin/sh\n");
    ::chmod(tool.c_str(), 0755);

    SearchResult file = fixture_result("file", "Fixture file", ResultCategory::Application);
    file.launch_target = Path(tool);
    file.launch_arguments = "--flag";
    for (int i = 0; i < 3; ++i) {
      LaunchEntry entry;
      entry.target = Path(dir / ("apps/entry-" + std::to_string(i)));
      file.launch_entries.push_back(entry);
    }
    file.actions.push_back(Action{Action::Plugin{"demo", "refresh", std::nullopt}});
    file.actions.push_back(
        Action{Action::ContextMenu{{"copy-code", "Copy code", "", std::nullopt, {ContextMenuBehavior::CopyText{"X-42"}}}}});
    file.actions.push_back(Action{Action::ContextMenu{
        {"pin", "Pin", "", std::nullopt, {ContextMenuBehavior::Plugin{"demo", "pin-it"}}}}});
    SearchResult web = fixture_result("web", "Fixture site", ResultCategory::Website);
    web.launch_target = Path("https://example.org/page");
    SearchResult relative = fixture_result("relative", "Fixture relative", ResultCategory::Document);
    relative.launch_target = Path("notes/today.txt");
    SearchResult missing = fixture_result("missing", "Fixture missing", ResultCategory::Document);
    missing.launch_target = Path(dir / "gone.txt");
    source->root = {file, web, relative, missing};

    state->launcher->execute_plugin_action = [this](engine::QueryEngine&, const SearchResult& r,
                                                    const std::string& id) -> Result<PluginActionReply> {
      std::lock_guard lock(plugin_mutex);
      plugin_calls.push_back(r.id + " " + id);
      return PluginActionReply{"Ran " + id, "for " + r.id};
    };
    search("fixture", 4);
  }

  // Opens the menu of the result with this id from the keyboard, as the Menu key does.
  void open_menu_of(const std::string& id) {
    window->set_selected_index(static_cast<int>(row_of(id)));
    test::settle();
    QTest::keyClick(window->window(), Qt::Key_Menu);
    ASSERT_TRUE(window->get_context_menu_shown());
  }
  std::vector<std::string> entry_ids() const {
    std::vector<std::string> ids;
    for (const auto& e : window->get_context_menu_entries()->rows()) ids.push_back(e.id);
    return ids;
  }
  std::vector<std::string> favorites() {
    std::vector<std::string> ids;
    history->favorites(ids, nullptr);
    return ids;
  }
  std::optional<std::string> recorded(const std::string& name) {
    const fs::path p = dir / "log" / name;
    if (!test::wait_for([&] { return fs::exists(p); }, 10000)) return std::nullopt;
    return test::read_file(p);
  }

  fs::path tool;
  test::ScopedEnv logdir{"LOGDIR", (dir / "log").c_str()};
  test::ScopedEnv path{"PATH", ((dir / "bin").string() + ":/usr/bin:/bin").c_str()};
  std::mutex plugin_mutex;
  std::vector<std::string> plugin_calls;
};

TEST_F(ContextMenu, OpensFromKeysAndPointerWithTheRowsEntries) {
  open_menu_of("file");
  EXPECT_TRUE(window->get_context_menu_from_keyboard());
  EXPECT_GE(window->get_context_menu_width(), 180.0f);
  EXPECT_EQ(entry_ids(), (std::vector<std::string>{"add-favorite", "open-directory", "run-as-admin", "copy-title",
                                                   "copy-path", "plugin-action:refresh", "custom-context:copy-code",
                                                   "custom-context:pin"}));
  // The overlay's dismissal only closes it.
  QTest::keyClick(window->window(), Qt::Key_Escape);
  EXPECT_FALSE(window->get_context_menu_shown());
  EXPECT_TRUE(window->get_context_menu_entries()->rows().empty());
  EXPECT_FALSE(state->launcher->context_menu_active);

  QQuickItem* row = nullptr;
  for (QQuickItem* item : test::find_items(window, "result_row")) {
    QQuickItem* title = test::find_item_below(item, "result_row_title");
    if (title && title->property("text").toString().contains("site")) row = item;
  }
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(window->window(), Qt::RightButton, {}, test::window_rect(row).center().toPoint());
  ASSERT_TRUE(test::wait_for([&] { return window->get_context_menu_shown(); }));
  EXPECT_FALSE(window->get_context_menu_from_keyboard());
  EXPECT_EQ(entry_ids(), (std::vector<std::string>{"add-favorite", "copy-title", "copy-url"}));
}

TEST_F(ContextMenu, CopyEntriesPutTheirTextOnTheClipboard) {
  struct Case {
    std::string result;
    std::string entry;
    std::string copied;
  };
  const Case cases[] = {
      {"file", "copy-title", "Fixture file"},
      {"file", "copy-path", tool.string()},
      {"web", "copy-url", "https://example.org/page"},
      {"file", "custom-context:copy-code", "X-42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    window->set_error_text("earlier");
    open_menu_of(c.result);
    window->invoke_launch_requested(c.entry);
    EXPECT_EQ(clipboard_text(), c.copied);
    EXPECT_EQ(window->get_error_text(), "");
    EXPECT_FALSE(window->get_context_menu_shown());
  }
}

TEST_F(ContextMenu, FailuresShowTheirMessage) {
  struct Case {
    std::string result;
    std::string entry;
    std::string message;
  };
  const Case cases[] = {
      {"file", "launch:7", "launch action is unavailable"},
      {"file", "launch:x", "launch action is unavailable"},
      {"file", "launch:", "launch action is unavailable"},
      {"file", "paste", "unknown context action"},
      {"relative", "open-directory", "the selected item has no supported filesystem location"},
      {"web", "open-directory", "the selected item has no supported filesystem location"},
      {"missing", "open-directory", "could not resolve target: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry + " on " + c.result);
    window->set_error_text("");
    open_menu_of(c.result);
    window->invoke_launch_requested(c.entry);
    EXPECT_FALSE(window->get_context_menu_shown());
    EXPECT_TRUE(test::wait_for([&] { return window->get_error_text() == c.message; })) << window->get_error_text();
  }
  // An unknown context action of the result leaves the menu open.
  open_menu_of("file");
  window->invoke_launch_requested(std::string("custom-context:nope"));
  EXPECT_TRUE(window->get_context_menu_shown());
}

TEST_F(ContextMenu, LaunchesGoThroughTheShell) {
  open_menu_of("file");
  window->invoke_launch_requested(std::string("open-directory"));
  EXPECT_EQ(recorded("xdg-open"), (dir / "apps").string() + "\n");
  open_menu_of("file");
  window->invoke_launch_requested(std::string("run-as-admin"));
  const auto elevated = recorded("pkexec");
  ASSERT_TRUE(elevated);
  EXPECT_NE(elevated->find("--flag"), std::string::npos) << *elevated;
  EXPECT_EQ(window->get_error_text(), "");
}

// The keys the menu shows beside its entries do the same from the search input, with no menu.
TEST_F(ContextMenu, EntryKeysRunTheEntryForTheSelectedRow) {
  window->set_selected_index(static_cast<int>(row_of("file")));
  test::settle();
  QTest::keyClick(window->window(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(recorded("xdg-open"), (dir / "apps").string() + "\n");
  QTest::keyClick(window->window(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
  const auto elevated = recorded("pkexec");
  ASSERT_TRUE(elevated);
  EXPECT_NE(elevated->find(tool.string()), std::string::npos) << *elevated;
  EXPECT_NE(elevated->find("--flag"), std::string::npos) << *elevated;
  EXPECT_FALSE(window->get_context_menu_shown());
  EXPECT_EQ(window->get_error_text(), "");
  EXPECT_EQ(window->get_search_text(), "fixture");
}

// A row whose menu lacks the entry leaves the key to the input: nothing is opened or launched.
TEST_F(ContextMenu, EntryKeysOfARowWithoutTheEntryAreNotConsumed) {
  struct Case {
    std::string result;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Case cases[] = {
      {"web", Qt::Key_O, Qt::ControlModifier},
      {"web", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier},
      {"missing", Qt::Key_O, Qt::ControlModifier},
      {"relative", Qt::Key_Enter, Qt::ControlModifier | Qt::ShiftModifier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result + " " + std::to_string(c.key));
    window->set_selected_index(static_cast<int>(row_of(c.result)));
    test::settle();
    QVariant consumed;
    ASSERT_TRUE(QMetaObject::invokeMethod(window->root(), "handle_launcher_key", Q_RETURN_ARG(QVariant, consumed),
                                          Q_ARG(QVariant, static_cast<int>(c.key)),
                                          Q_ARG(QVariant, static_cast<int>(c.modifiers))));
    EXPECT_EQ(consumed, QVariant(false));
  }
  ASSERT_TRUE(test::drain_jobs());
  EXPECT_FALSE(fs::exists(dir / "log" / "xdg-open"));
  EXPECT_FALSE(fs::exists(dir / "log" / "pkexec"));
  EXPECT_FALSE(state->launcher->context_menu_active);
}

TEST_F(ContextMenu, PluginEntriesRunTheirActionAndShowTheReply) {
  open_menu_of("file");
  window->invoke_launch_requested(std::string("plugin-action:refresh"));
  EXPECT_FALSE(window->get_context_menu_shown());
  ASSERT_TRUE(test::wait_for([&] { return window->get_action_status_text() == "Ran refresh"; }));
  open_menu_of("file");
  window->invoke_launch_requested(std::string("custom-context:pin"));
  ASSERT_TRUE(test::wait_for([&] { return window->get_action_status_text() == "Ran context-menu:pin"; }));
  EXPECT_EQ(window->get_action_status_row_id(), "file");
  EXPECT_EQ(window->get_action_status_badge(), "for file");
  std::lock_guard lock(plugin_mutex);
  EXPECT_EQ(plugin_calls, (std::vector<std::string>{"file refresh", "file context-menu:pin"}));
}

TEST_F(ContextMenu, ChoiceAfterTypingDoesNothing) {
  open_menu_of("file");
  // The query changes (as a keystroke does) while the menu stays on screen.
  state->launcher->query_run.invalidate();
  window->invoke_launch_requested(std::string("copy-title"));
  EXPECT_TRUE(window->get_context_menu_shown());
  EXPECT_NE(clipboard_text(), "Fixture file");
}

TEST_F(ContextMenu, FavouriteToggleSavesTheHistoryAndRerunsTheQuery) {
  // Return chooses the first entry of a menu opened from the keyboard.
  open_menu_of("web");
  QTest::keyClick(window->window(), Qt::Key_Return);
  EXPECT_EQ(favorites(), std::vector<std::string>{"web"});
  EXPECT_FALSE(window->get_context_menu_shown());
  ASSERT_TRUE(test::wait_for([&] { return window->get_results_model()->rows()[row_of("web")].favorite; }));
  ASSERT_TRUE(test::wait_for([&] { return test::read_file(dir / "history.json").find("\"web\"") != std::string::npos; }));

  // A new favourite goes first; "remove-favorite" on a result that is none adds it.
  open_menu_of("file");
  EXPECT_EQ(entry_ids()[0], "add-favorite");
  window->invoke_launch_requested(std::string("remove-favorite"));
  EXPECT_EQ(favorites(), (std::vector<std::string>{"file", "web"}));
  ASSERT_TRUE(test::wait_for([&] { return window->get_results_model()->rows()[row_of("file")].favorite; }));
  open_menu_of("web");
  EXPECT_EQ(entry_ids()[0], "remove-favorite");
  window->invoke_launch_requested(std::string("remove-favorite"));
  EXPECT_EQ(favorites(), std::vector<std::string>{"file"});
}

TEST_F(ContextMenu, FavouritesStopAt256) {
  history->edit([](HistoryFile& h) {
    for (int i = 0; i < 256; ++i) h.favorites.push_back(FavoriteRecord{fixture_result("f" + std::to_string(i), "F", ResultCategory::Other), std::nullopt});
  });
  open_menu_of("web");
  window->invoke_launch_requested(std::string("add-favorite"));
  EXPECT_EQ(window->get_error_text(), "Maximum number of favorites reached");
  EXPECT_EQ(favorites().size(), 256u);
  EXPECT_EQ(favorites()[0], "f0");
  // Removing one makes room.
  history->edit([](HistoryFile& h) { h.favorites.pop_back(); });
  open_menu_of("web");
  window->invoke_launch_requested(std::string("add-favorite"));
  EXPECT_EQ(window->get_error_text(), "");
  EXPECT_EQ(favorites()[0], "web");
}

TEST_F(ContextMenu, NoFavouriteInsideAnExecuteSessionWithText) {
  open_menu_of("web");
  state->launcher->active_session = SearchEngineSession{"cmd", "Run", "", "> ", "x", SessionMode::Execute, {}};
  window->set_session_active(true);
  window->set_search_text("x");
  window->invoke_launch_requested(std::string("add-favorite"));
  EXPECT_TRUE(window->get_context_menu_shown());
  EXPECT_TRUE(favorites().empty());
  // A search session that is not Execute permits it.
  state->launcher->active_session->mode = SessionMode::Search;
  window->invoke_launch_requested(std::string("add-favorite"));
  EXPECT_EQ(favorites(), std::vector<std::string>{"web"});
}

TEST(FavoritePermission, FollowsTheSessionAndTheText) {
  SearchResult allowed;
  allowed.allow_favorite = true;
  SearchResult refused;
  refused.allow_favorite = false;
  const SearchEngineSession execute{"c", "C", "", "> ", "", SessionMode::Execute, {}};
  const SearchEngineSession panel{"p", "P", "", "p ", "", SessionMode::Panel, {}};
  struct Case {
    const char* name;
    const SearchResult& result;
    bool session_shown;
    std::string text;
    std::optional<SearchEngineSession> session;
    bool permitted;
  };
  const Case cases[] = {
      {"outside a session", allowed, false, "abc", std::nullopt, true},
      {"a result that refuses", refused, false, "", std::nullopt, false},
      {"a session with a blank query", allowed, true, "  ", execute, true},
      {"an Execute session with text", allowed, true, "abc", execute, false},
      {"another session with text", allowed, true, "abc", panel, true},
      {"a shown session that is not stored", allowed, true, "abc", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(favorite_permitted(c.result, c.session_shown, c.text, c.session), c.permitted) << c.name;
  }
}

TEST_F(ContextMenu, EntriesGetTheirIconsFromFilesAndTheNetwork) {
  test::ScopedEnv no_proxy("no_proxy", "127.0.0.1");
  ImageServer server(png_bytes(Qt::blue));
  const fs::path local = dir.write("icons/refresh.png", png_bytes(Qt::red));
  SearchResult r = fixture_result("iconic", "Fixture icons", ResultCategory::Application);
  r.actions.push_back(Action{Action::Plugin{"demo", "refresh", IconSpec::resource(local.string())}});
  r.actions.push_back(Action{Action::Plugin{"demo", "glyph", IconSpec::named("star")}});
  r.actions.push_back(Action{Action::ContextMenu{
      {"remote", "Remote", "", IconSpec{IconSpec::Remote{server.url("/icon.png")}}, {ContextMenuBehavior::CopyText{"r"}}}}});
  r.actions.push_back(Action{Action::ContextMenu{
      {"broken", "Broken", "", IconSpec{IconSpec::Remote{server.url("/none.png")}}, {ContextMenuBehavior::CopyText{"b"}}}}});
  source->root = {r};
  search("fixture icons", 1);
  open_menu_of("iconic");
  auto image_of = [&](const std::string& id) -> LauncherImage {
    for (const auto& e : window->get_context_menu_entries()->rows()) {
      if (e.id == id) return e.icon;
    }
    return nullptr;
  };
  ASSERT_TRUE(test::wait_for([&] { return image_of("plugin-action:refresh") && image_of("custom-context:remote"); }));
  EXPECT_EQ(image_of("plugin-action:refresh")->pixelColor(8, 8), QColor(Qt::red));
  EXPECT_EQ(image_of("custom-context:remote")->pixelColor(8, 8), QColor(Qt::blue));
  EXPECT_EQ(image_of("plugin-action:glyph"), nullptr);
  EXPECT_EQ(image_of("custom-context:broken"), nullptr);
}

}  // namespace
}  // namespace vemra::ui
