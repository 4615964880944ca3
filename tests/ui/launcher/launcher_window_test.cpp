// The launcher window run offscreen: keys, callbacks, change handlers, texts and glyphs.
#include "ui/launcher/launcher_layout_p.h"
#include "ui/launcher/launcher_window.h"

#include <QFont>
#include <QFontDatabase>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "launcher_fixture.h"

namespace vemra::ui {
namespace {

using test::find_item;
using test::make_shown_window;
using test::settle;
using test::wait_for;

// Sends one key press per character, so the window's edit path runs once per letter: "g " gives
// two rounds, first with "g" and then with "g ". The walk goes byte by byte up to the terminator,
// so the text has to be ASCII; an empty one sends nothing.
void type_text(QWindow* window, const char* text) {
  for (const char* c = text; *c; ++c) QTest::keyClick(window, *c);
}

// Matches a whole entry, argument included, so "selected_index_changed:1" is not found in
// "selected_index_changed:-1". It tells neither how often nor in which order entries came; tests
// that care about that compare the log itself.
bool contains(const std::vector<std::string>& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

// Drops the entries that begin with the prefix and keeps the rest in order. rfind with position 0
// can only match at the very start, which makes it a starts-with test. The result is a copy, so
// calls can be nested to drop several kinds of entry while the log stays whole.
std::vector<std::string> without(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : log)
    if (e.rfind(prefix, 0) != 0) out.push_back(e);
  return out;
}

// Builds n rows with ids "r0", "r1" and so on and titles "Row 0", "Row 1". Section fields, kind
// and subtitle keep their defaults, so tests that only need something to select, click or scroll
// get no section data in the way. n must not be negative, because it is cast to an unsigned size.
std::shared_ptr<ResultRowModel> plain_rows(int n) {
  std::vector<ResultRowData> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    rows[static_cast<std::size_t>(i)].result_id = "r" + std::to_string(i);
    rows[static_cast<std::size_t>(i)].title = "Row " + std::to_string(i);
  }
  return make_model(std::move(rows));
}

// The texts are built with the font given at construction, before any event-loop turn: the
// first frame needs no second layout of them.
TEST(LauncherFonts, TextsAreBuiltWithTheGivenFont) {
  // This test builds its window directly and asks QFontDatabase for a family before that, which
  // needs a running GUI application. Hence the application is set up first.
  test::ensure_offscreen_app();
  const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  ASSERT_FALSE(family.isEmpty());
  // The family is the system's own general font, so the name read back from the input is one that
  // is known to be installed. The size of 21 is the base that the input's font is scaled from: 21
  // * 1.1429 is 24.0009, which gives the 24 pixels checked below.
  auto made = new_launcher_window(LauncherFonts{family.toStdString(), 21});
  ASSERT_TRUE(made) << made.error().chain();
  EXPECT_EQ((*made)->get_font_family(), family.toStdString());
  EXPECT_EQ((*made)->get_font_size(), 21.0f);
  QQuickItem* input = find_item(*made, "search_input");
  ASSERT_NE(input, nullptr);
  const QFont font = input->property("font").value<QFont>();
  EXPECT_EQ(font.family(), family);
  EXPECT_EQ(font.pixelSize(), 24);  // 1.1429 rem
}

// Each row of the table puts a new window into a state, presses one key and compares the complete
// list of callbacks that follow. An empty list therefore means that the key must raise nothing,
// and one callback too many fails the case just as a missing one does.
TEST(LauncherKeys, RuleTableReachesTheCallbacks) {
  struct Case {
    const char* name;
    std::function<void(LauncherWindow&)> state;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<std::string> expected;  // callbacks raised, in order (selection changes aside)
  };
  // The states start from five rows, results ready and no selected row, which the loop below sets
  // up; a case only states what differs. Several cases set more than one condition at once, and
  // these pin down the precedence between the rules for the same key.
  const std::vector<Case> cases = {
      {"ctrl m without a selection is not consumed", [](LauncherWindow&) {}, Qt::Key_M, Qt::ControlModifier, {}},
      {"shift f10 without a selection", [](LauncherWindow&) {}, Qt::Key_F10, Qt::ShiftModifier, {}},
      {"menu key without a selection", [](LauncherWindow&) {}, Qt::Key_Menu, Qt::NoModifier, {}},
      {"ctrl m opens the menu of the selected row",
       [](LauncherWindow& w) { w.set_selected_index(2); }, Qt::Key_M, Qt::ControlModifier,
       {"context_menu_requested:2,keyboard"}},
      {"shift f10 opens the menu", [](LauncherWindow& w) { w.set_selected_index(1); }, Qt::Key_F10,
       Qt::ShiftModifier, {"context_menu_requested:1,keyboard"}},
      {"menu key with any modifier", [](LauncherWindow& w) { w.set_selected_index(0); }, Qt::Key_Menu,
       Qt::AltModifier, {"context_menu_requested:0,keyboard"}},
      {"f10 without shift does nothing", [](LauncherWindow& w) { w.set_selected_index(0); }, Qt::Key_F10,
       Qt::NoModifier, {}},
      {"ctrl shift m matches nothing", [](LauncherWindow& w) { w.set_selected_index(0); }, Qt::Key_M,
       Qt::ControlModifier | Qt::ShiftModifier, {}},
      {"ctrl o asks for the selected row's folder", [](LauncherWindow& w) { w.set_selected_index(2); }, Qt::Key_O,
       Qt::ControlModifier, {"context_shortcut:open-directory"}},
      {"ctrl shift return asks to run the row elevated and, refused, launches nothing",
       [](LauncherWindow& w) { w.set_selected_index(1); }, Qt::Key_Return,
       Qt::ControlModifier | Qt::ShiftModifier, {"context_shortcut:run-as-admin"}},
      {"ctrl shift enter on the keypad likewise", [](LauncherWindow& w) { w.set_selected_index(1); },
       Qt::Key_Enter, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier,
       {"context_shortcut:run-as-admin"}},
      {"ctrl o without a selection", [](LauncherWindow&) {}, Qt::Key_O, Qt::ControlModifier, {}},
      {"shift return alone chooses the row", [](LauncherWindow& w) { w.set_selected_index(1); }, Qt::Key_Return,
       Qt::ShiftModifier, {"result_chosen:1"}},
      {"return chooses the selected row even when a session may submit",
       [](LauncherWindow& w) {
         // Both conditions for Return hold here, a selected row and a session that may submit.
         // Only result_chosen:3 is expected, so the row has to be tested before the session.
         w.set_selected_index(3);
         w.set_session_submit_allowed(true);
       },
       Qt::Key_Return, Qt::NoModifier, {"result_chosen:3"}},
      {"return without a row submits the session",
       [](LauncherWindow& w) {
         // No row is selected, though five exist, so Return passes over the row rule. Submit and
         // an empty state title are both set, and only the submit may come out: it ranks above
         // opening the empty state.
         w.set_session_submit_allowed(true);
         w.set_empty_state_title("Nothing");
       },
       Qt::Key_Return, Qt::NoModifier, {"submit_session_query"}},
      {"return without a row or submit opens the empty state",
       [](LauncherWindow& w) { w.set_empty_state_title("Nothing here"); }, Qt::Key_Return, Qt::NoModifier,
       {"empty_state_clicked"}},
      {"return with nothing to do", [](LauncherWindow&) {}, Qt::Key_Return, Qt::NoModifier, {}},
      {"return before the answer to the text goes to the row handler, which keeps it",
       [](LauncherWindow& w) {
         // Undoes the ready flag that the loop has just set. While results are pending, Return
         // goes to the row handler even though submitting is allowed, and the index it gets is -1
         // because nothing is selected. A handler for result_chosen must therefore cope with -1.
         w.set_results_ready(false);
         w.set_session_submit_allowed(true);
       },
       Qt::Key_Return, Qt::NoModifier, {"result_chosen:-1"}},
      {"enter on the keypad acts as return", [](LauncherWindow& w) { w.set_selected_index(1); }, Qt::Key_Enter,
       Qt::KeypadModifier, {"result_chosen:1"}},
      {"escape closes a shown detail first",
       [](LauncherWindow& w) {
         // The selected row is needed for the open detail to count at all, as a later case shows.
         // With the session active as well, Escape could close the detail or leave the session;
         // one press does only the first.
         w.set_selected_index(0);
         w.set_detail_open(true);
         w.set_session_active(true);
       },
       Qt::Key_Escape, Qt::NoModifier, {"escape_detail"}},
      {"escape leaves a session", [](LauncherWindow& w) { w.set_session_active(true); }, Qt::Key_Escape,
       Qt::NoModifier, {"exit_session"}},
      {"an open detail without a selected row does not count",
       [](LauncherWindow& w) { w.set_detail_open(true); }, Qt::Key_Escape, Qt::NoModifier, {"hide_requested"}},
      {"escape hides", [](LauncherWindow&) {}, Qt::Key_Escape, Qt::NoModifier, {"hide_requested"}},
      {"a letter is typed, not handled", [](LauncherWindow&) {}, Qt::Key_A, Qt::NoModifier,
       {"rewrite_search_text:a", "search_text_edited:a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    // A new window and log for each case keep selection, session and detail state from leaking
    // into the next one.
    auto w = make_shown_window(&log);
    ASSERT_TRUE(w);
    set_results_model(w, plain_rows(5));
    // Set before the case's own state runs, so that a case can turn it off again.
    w->set_results_ready(true);
    c.state(*w);
    settle();
    // Setting up the model and the state raises callbacks of its own. They are let through by
    // settle and then thrown away, which leaves only what the key press causes.
    log.clear();
    QTest::keyClick(w->window(), c.key, c.modifiers);
    settle();
    EXPECT_EQ(without(without(log, "selected_index_changed"), "visible_rows_changed"), c.expected);
  }
}

// From no selection the four Down presses give 0, 1, 2, 2 and the three Up presses 1, 0, 0. The
// selection stops at both ends and does not wrap. The index is read straight after the keys,
// without settle, so it must change during the key press itself.
TEST(LauncherKeys, UpAndDownMoveTheSelectionWithinTheRows) {
  std::vector<std::string> log;
  auto w = make_shown_window(&log);
  ASSERT_TRUE(w);
  set_results_model(w, plain_rows(3));
  settle();
  QTest::keyClick(w->window(), Qt::Key_Down, Qt::ControlModifier);  // modifiers do not matter
  EXPECT_EQ(w->get_selected_index(), 0);
  QTest::keyClick(w->window(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(w->window(), Qt::Key_Down);
  QTest::keyClick(w->window(), Qt::Key_Down);
  EXPECT_EQ(w->get_selected_index(), 2);  // stays on the last row
  QTest::keyClick(w->window(), Qt::Key_Up);
  QTest::keyClick(w->window(), Qt::Key_Up);
  QTest::keyClick(w->window(), Qt::Key_Up);
  EXPECT_EQ(w->get_selected_index(), 0);  // stays on the first
  // Left and Right move the caret, never the selection.
  w->set_search_text("abc");
  QTest::keyClick(w->window(), Qt::Key_Left);
  EXPECT_EQ(w->get_selected_index(), 0);
  settle();
  // The change handler runs in a later pass than the write, so several quick presses can be
  // reported as one change. That is why the log is not compared as an exact sequence and either 2
  // or 1 is accepted for the way down.
  EXPECT_TRUE(contains(log, "selected_index_changed:0"));
  EXPECT_TRUE(contains(log, "selected_index_changed:2") || contains(log, "selected_index_changed:1"));
}

// Without rows neither arrow has anything to select, so the index must stay at -1 throughout. Down
// has a second job in compact mode: the first press asks for the expansion, and by the second the
// window counts as expanded, so the request appears exactly once in the log.
TEST(LauncherKeys, UpWithNoRowsChangesNothingAndDownExpandsACollapsedWindowOnce) {
  std::vector<std::string> log;
  auto w = make_shown_window(&log);
  ASSERT_TRUE(w);
  w->set_compact_search(true);
  settle();
  EXPECT_TRUE(w->layout().compact_collapsed());
  QTest::keyClick(w->window(), Qt::Key_Up);
  QTest::keyClick(w->window(), Qt::Key_Down);
  QTest::keyClick(w->window(), Qt::Key_Down);
  settle();
  EXPECT_EQ(std::count(log.begin(), log.end(), "compact_expand_requested"), 1);
  EXPECT_TRUE(w->get_compact_expanded());
  EXPECT_EQ(w->get_selected_index(), -1);
}

// Covers the way to the chips and back. Tab gives the focus to the category bar, whose own keys
// pick a filter, while Up is handed on to the input and still acts as a selection key there.
TEST(LauncherKeys, TabReachesTheChipsAndTheirKeysComeBackToTheInput) {
  std::vector<std::string> log;
  auto w = make_shown_window(&log);
  ASSERT_TRUE(w);
  set_results_model(w, plain_rows(4));
  w->set_selected_index(2);
  w->set_category_filters(make_model<CategoryFilterChip>({{"all", 4}, {"application", 3}, {"window", 1}}));
  w->set_category_filter("all");
  settle();
  QQuickItem* input = find_item(w, "search_input");
  ASSERT_TRUE(input);
  ASSERT_TRUE(input->hasActiveFocus());
  QTest::keyClick(w->window(), Qt::Key_Tab);
  settle();
  EXPECT_TRUE(w->layout().category_bar_focused());
  EXPECT_FALSE(input->hasActiveFocus());
  log.clear();
  // Starting from "all", Right picks the next chip, "application", and End the last one, "window".
  // The log is compared whole, so the press with Shift must not leave an entry.
  QTest::keyClick(w->window(), Qt::Key_Right);
  QTest::keyClick(w->window(), Qt::Key_End);
  QTest::keyClick(w->window(), Qt::Key_Right, Qt::ShiftModifier);  // any modifier: ignored
  EXPECT_EQ(log, (std::vector<std::string>{"category_filter_chosen:application", "category_filter_chosen:window"}));
  // Up returns the focus and moves the selection in the same press.
  QTest::keyClick(w->window(), Qt::Key_Up);
  settle();
  EXPECT_TRUE(input->hasActiveFocus());
  EXPECT_FALSE(w->layout().category_bar_focused());
  // The selection was 2 before Tab, so a single Up has to give 1. A result of 2 would mean that
  // the press was used up by moving the focus.
  EXPECT_EQ(w->get_selected_index(), 1);
}

TEST(LauncherKeys, ChipsVanishingWhileFocusedReturnTheFocus) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  w->set_category_filters(make_model<CategoryFilterChip>({{"all", 1}}));
  settle();
  QTest::keyClick(w->window(), Qt::Key_Tab);
  settle();
  // Without this check the test would pass for the wrong reason: had Tab not moved the focus, the
  // input would simply have kept it.
  ASSERT_TRUE(w->layout().category_bar_focused());
  // The empty model takes away the chips while the bar holds the focus. If the focus were not
  // given back, typing would no longer reach the input. The return may take some event-loop turns,
  // hence the wait.
  w->set_category_filters(make_model<CategoryFilterChip>());
  EXPECT_TRUE(wait_for([&] { return find_item(w, "search_input")->hasActiveFocus(); }));
}

// For each typed character the rewrite handler sees the new text first, and what it returns
// becomes the input's text and the argument of the edit handler. With "g " the second round
// rewrites to an empty string, so the edit handler gets "" and the input ends up empty.
TEST(LauncherEdits, RewriteRunsBeforeTheEditAndReplacesTheText) {
  std::vector<std::string> seen;
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  // Ready is set to true so that a change can be seen: the edit handler records "pending", which
  // shows that typing clears the flag before that handler runs. Results belonging to the old text
  // thus do not count as the answer to the new one.
  w->set_results_ready(true);
  w->on_rewrite_search_text([&](const std::string& t) {
    seen.push_back("rewrite:" + t);
    return t == "g " ? std::string() : t;  // a session keyword eats its prefix
  });
  w->on_search_text_edited([&](const std::string& t) {
    seen.push_back("edited:" + t + (w->get_results_ready() ? ",ready" : ",pending"));
  });
  type_text(w->window(), "g ");
  EXPECT_EQ(seen, (std::vector<std::string>{"rewrite:g", "edited:g,pending", "rewrite:g ", "edited:,pending"}));
  EXPECT_EQ(w->get_search_text(), "");
}

// A callback without a handler yields an empty string, and the rewrite result replaces the text,
// so the typed "x" is lost. Whoever uses the window for typing has to register a rewrite handler,
// even one that just returns its argument.
TEST(LauncherEdits, WithoutARewriteHandlerTypingClearsTheInput) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  type_text(w->window(), "x");
  EXPECT_EQ(w->get_search_text(), "");
}

// Writing a text that is already there would be no change. The invoke function calls the handler
// directly instead, without comparing, and does so exactly once.
TEST(LauncherEdits, InvokeRunsTheHandlerEvenForTheSameText) {
  std::vector<std::string> log;
  auto w = make_shown_window(&log);
  ASSERT_TRUE(w);
  w->set_search_text("same");
  log.clear();
  invoke_search_text_edited(w, "same");
  EXPECT_EQ(log, (std::vector<std::string>{"search_text_edited:same"}));
}

TEST(LauncherEdits, CaretRequestsAreByteOffsetsClampedToTheText) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  QQuickItem* input = find_item(w, "search_input");
  w->set_search_text("añb😀c");
  // The request counts UTF-8 bytes, the input counts UTF-16 units. An offset inside a character
  // moves to its end: byte 2 lies within ñ and gives 2, byte 5 lies within the emoji and gives 5,
  // past both of its units. The text has 9 bytes and 6 units, so 99 is clamped to 6.
  struct Case {
    int request;
    int expected_utf16;
  };
  // a(1) ñ(2) b(1) 😀(4, two UTF-16 units) c(1)
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{4, 3}, Case{5, 5}, Case{8, 5}, Case{9, 6},
                 Case{99, 6}}) {
    SCOPED_TRACE(c.request);
    w->set_search_cursor_request(c.request);
    // The serial marks a new request, and it is raised after the offset has been written, so the
    // offset is in place when the change is noticed.
    w->set_search_cursor_serial(w->get_search_cursor_serial() + 1);
    EXPECT_TRUE(wait_for([&] { return input->property("cursorPosition").toInt() == c.expected_utf16; }));
    EXPECT_EQ(input->property("selectedText").toString(), QString());
  }
}

TEST(LauncherChangeHandlers, SelectedIndexScrollsFirstThenReportsOnlyRealChanges) {
  std::vector<std::string> log;
  auto w = make_shown_window(&log);
  ASSERT_TRUE(w);
  // Of the height of 350 the rows get 350 - 8 - 92 = 250, far less than twenty rows need, so
  // selecting a lower row forces a scroll.
  w->window()->resize(900, 350);  // 250 of rows in view
  set_results_model(w, plain_rows(20));
  settle();
  ASSERT_FLOAT_EQ(w->layout().results_area_height(), 350 - 8 - 92);
  float viewport_at_callback = 1;
  // Takes the place of the handler that filled the log, so it has to write the entry itself. It
  // also notes the scroll position at the moment of the call. The start value of 1 cannot be
  // mistaken for the expected offset, which is negative.
  w->on_selected_index_changed([&](int row) {
    log.push_back("selected_index_changed:" + std::to_string(row));
    viewport_at_callback = w->layout().results_viewport_y();
  });
  log.clear();
  w->set_selected_index(5);
  EXPECT_TRUE(wait_for([&] { return contains(log, "selected_index_changed:5"); }));
  // The offset fits rows 50 high: row 5 ends at 6 * 50 = 300, which is 50 below the 250 in view.
  // Only as much is scrolled as brings the row's lower edge into view.
  EXPECT_FLOAT_EQ(viewport_at_callback, -50);  // the row was in view before the handler ran
  log.clear();
  w->set_selected_index(5);
  settle();
  EXPECT_FALSE(contains(log, "selected_index_changed:5"));
  // Two writes before the pass that end where they started raise nothing.
  w->set_selected_index(7);
  w->set_selected_index(5);
  settle();
  // The log was last cleared before the repeated write of 5, so this covers that write as well as
  // the detour over 7. The pass compares the value at its end with the last one reported; 5
  // against 5 is no change.
  EXPECT_TRUE(without(log, "visible_rows_changed").empty());
  w->set_selected_index(-1);
  EXPECT_TRUE(wait_for([&] { return contains(log, "selected_index_changed:-1"); }));
}

TEST(LauncherChangeHandlers, ReplacingAModelWithItselfNotifiesNothing) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  auto model = plain_rows(3);
  set_results_model(w, model);
  settle();
  QQuickItem* first = find_item(w, "result_row");
  ASSERT_TRUE(first);
  // A QPointer turns null when its object is destroyed, so it shows whether the first row's item
  // survived. Comparing item addresses would not do, since a rebuilt row could land at the same
  // one.
  QPointer<QQuickItem> guard(first);
  set_results_model(w, model);
  settle();
  EXPECT_FALSE(guard.isNull());  // no row was rebuilt
}

// The handler is out of its slot while it runs, so the nested call finds nothing and returns at
// once; otherwise it would recurse without end. Afterwards it is put back, which the second outer
// call proves: second and nested both reach 2.
TEST(LauncherCallbacks, ARegisteredHandlerReplacesTheOldOneAndCannotReenterItself) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  int first = 0, second = 0, nested = 0;
  w->on_result_chosen([&](int) { ++first; });
  w->on_result_chosen([&](int) {
    ++second;
    w->invoke_result_chosen(9);  // the slot is empty while its handler runs
    ++nested;
  });
  w->invoke_result_chosen(1);
  w->invoke_result_chosen(2);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(nested, 2);
  // A callback without a handler yields the empty value.
  auto bare = make_shown_window();
  EXPECT_EQ(bare->invoke_rewrite_search_text("abc"), "");
}

TEST(LauncherCallbacks, BackButtonAndSettingsButtonClicks) {
  std::vector<std::string> log;
  auto w = make_shown_window(&log);
  ASSERT_TRUE(w);
  // Leaving a session is up to the handler: the back button only reports session_chip_clicked, and
  // this handler then invokes exit_session. That explains the order of the two entries expected at
  // the end.
  w->on_session_chip_clicked([&] {
    log.push_back("session_chip_clicked");
    w->invoke_exit_session();
  });
  QQuickItem* back = find_item(w, "back_button");
  QQuickItem* settings = find_item(w, "settings_button");
  ASSERT_TRUE(back && settings);
  const QPoint back_centre = test::window_rect(back).center().toPoint() + QPoint(22, 0);
  // Outside a session the hidden back button takes no click.
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, QPoint(12 + 4 + 5, 28));
  w->set_session_active(true);
  // Lets the button finish coming into view. The click is aimed at the item's place in the window,
  // so its position and opacity are checked before it.
  settle();
  EXPECT_DOUBLE_EQ(back->x(), 0);
  EXPECT_DOUBLE_EQ(back->opacity(), 1);
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, test::window_rect(back).center().toPoint());
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, test::window_rect(settings).center().toPoint());
  settle();
  (void)back_centre;
  // The log has not been cleared since the start, so the click made before the session began is
  // covered too: it must have left no entry.
  EXPECT_EQ(without(log, "visible_rows_changed"),
            (std::vector<std::string>{"session_chip_clicked", "exit_session", "settings_requested"}));
}

TEST(LauncherCallbacks, RowClicksWaitForResultsAndSecondaryClickSelectsAndAnchorsTheMenu) {
  std::vector<std::string> log;
  auto w = make_shown_window(&log);
  ASSERT_TRUE(w);
  set_results_model(w, plain_rows(3));
  w->set_search_text("r");
  settle();
  auto rows = test::find_items(w, "result_row_body");
  ASSERT_EQ(rows.size(), 3u);
  // The order in which the items are found says nothing about their order on screen, so they are
  // sorted by their top edge before the middle row is taken.
  std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) {
    return test::window_rect(a).y() < test::window_rect(b).y();
  });
  const QPoint row1 = test::window_rect(rows[1]).center().toPoint();
  log.clear();
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, row1);  // results not ready yet
  QTest::mouseClick(w->window(), Qt::RightButton, Qt::NoModifier, row1);
  settle();
  // Neither button may do anything while results are pending, and that includes the selection: a
  // right click that selected the row would show up here as selected_index_changed.
  EXPECT_TRUE(without(log, "visible_rows_changed").empty());
  w->set_results_ready(true);
  settle();
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, row1);
  QTest::mouseClick(w->window(), Qt::RightButton, Qt::NoModifier, row1);
  settle();
  EXPECT_EQ(w->get_selected_index(), 1);
  // The menu is anchored at the pointer in window coordinates. The point was rounded to whole
  // pixels before the click, so the same numbers can be expected back.
  EXPECT_FLOAT_EQ(w->layout().context_menu_x(), static_cast<float>(row1.x()));
  EXPECT_FLOAT_EQ(w->layout().context_menu_y(), static_cast<float>(row1.y()));
  EXPECT_TRUE(contains(log, "result_chosen:1"));
  EXPECT_TRUE(contains(log, "context_menu_requested:1,pointer"));
}

TEST(LauncherFocus, ClosingTheMenuOrTheDetailReturnsTheFocusToTheInput) {
  std::vector<std::string> log;
  auto w = make_shown_window(&log);
  ASSERT_TRUE(w);
  QQuickItem* input = find_item(w, "search_input");
  set_results_model(w, plain_rows(3));
  w->set_context_menu_entries(make_model<ContextMenuEntryData>({{nullptr, "star", "add-favorite", "common", "", "", "Add to favorites"}}));
  // Opened from the keyboard, so the first entry is highlighted and Return chooses it.
  w->set_context_menu_from_keyboard(true);
  // Shown only after the keyboard flag is set, so that the menu already knows on opening that its
  // first entry is to be highlighted.
  w->set_context_menu_shown(true);
  settle();
  ASSERT_TRUE(find_item(w, "context_menu"));
  EXPECT_FALSE(input->hasActiveFocus());
  QTest::keyClick(w->window(), Qt::Key_Return);
  QTest::keyClick(w->window(), Qt::Key_Escape);
  settle();
  EXPECT_TRUE(contains(log, "launch_requested:add-favorite"));
  EXPECT_TRUE(contains(log, "context_menu_entry_chosen"));
  w->set_context_menu_shown(false);
  EXPECT_TRUE(wait_for([&] { return input->hasActiveFocus(); }));

  w->set_selected_index(0);
  w->set_detail_open(true);
  settle();
  // The focus is moved away on purpose. Opening the detail need not take it from the input, and
  // closing could then not be seen to return anything; the assertion that follows makes sure of
  // this starting point.
  find_item(w, "settings_button")->forceActiveFocus();
  ASSERT_FALSE(input->hasActiveFocus());
  w->set_detail_open(false);
  EXPECT_TRUE(wait_for([&] { return input->hasActiveFocus(); }));
}

TEST(LauncherTexts, LanguagesSwitchTheBuiltInTexts) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  QQuickItem* placeholder = find_item(w, "search_placeholder");
  QQuickItem* settings = find_item(w, "settings_label");
  auto text = [](QQuickItem* item) { return item->property("text").toString().toStdString(); };
  EXPECT_EQ(text(placeholder), "Search apps, files, settings, and more");
  // The texts are read right after the switch, without settle, so the new language has to reach
  // the items during the call.
  EXPECT_TRUE(w->select_language("zh-CN"));
  EXPECT_EQ(text(placeholder), "搜索应用、文件、设置及更多内容");
  EXPECT_EQ(text(settings), "设置");
  EXPECT_FALSE(w->select_language("fr"));  // keeps the previous language
  EXPECT_EQ(w->get_language(), "zh-CN");
  EXPECT_EQ(text(settings), "设置");
  EXPECT_TRUE(w->select_language("en"));
  EXPECT_EQ(text(settings), "Settings");
  // In a session the placeholder is the session's title, and typing hides it.
  w->set_session_active(true);
  w->set_session_title("Search windows");
  EXPECT_EQ(text(placeholder), "Search windows");
  w->set_search_text("x");
  EXPECT_FALSE(placeholder->isVisible());
}

TEST(LauncherTexts, SectionCaptionsAndRowSubtitles) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  std::vector<ResultRowData> rows(4);
  // Section sizes are shown as given and not counted from the rows: the favourites caption says 3
  // although one such row exists. sections_before is the number of sections begun above a row,
  // which makes it 0, 1, 2 and 3 here. The last row has no section id and so adds no fourth
  // caption.
  rows[0].section_id = "best_match";
  rows[0].section_size = 1;
  rows[0].kind_tag = "control-panel";
  rows[0].subtitle = "ignored";
  rows[1].section_id = "favorites";
  rows[1].section_size = 3;
  rows[1].sections_before = 1;
  rows[1].kind_tag = "application";
  rows[2].section_id = "no-such-kind";
  rows[2].section_size = 2;
  rows[2].sections_before = 2;
  rows[2].see_more_filter = "no-such-kind";
  rows[2].result_id = "status";
  rows[2].title = "Original";
  rows[3].sections_before = 3;
  rows[3].kind_tag = "application";
  rows[3].subtitle = "/opt/app";
  // The status is tied to a row by its result id. For that row the text replaces the title
  // "Original" and the badge takes the place of the subtitle; the other rows keep their own.
  w->set_action_status_row_id("status");
  w->set_action_status_text("Copied");
  w->set_action_status_badge("Done");
  w->select_language("zh-CN");
  set_results_model(w, make_model(rows));
  settle();
  std::vector<std::string> captions, subtitles, titles;
  auto by_y = [](std::vector<QQuickItem*> items) {
    std::sort(items.begin(), items.end(),
              [](QQuickItem* a, QQuickItem* b) { return test::window_rect(a).y() < test::window_rect(b).y(); });
    return items;
  };
  for (QQuickItem* i : by_y(test::find_items(w, "section_caption"))) captions.push_back(i->property("text").toString().toStdString());
  for (QQuickItem* i : by_y(test::find_items(w, "result_row_subtitle"))) subtitles.push_back(i->property("text").toString().toStdString());
  for (QQuickItem* i : by_y(test::find_items(w, "result_row_title"))) titles.push_back(i->property("text").toString().toStdString());
  EXPECT_EQ(captions, (std::vector<std::string>{"最佳匹配", "收藏  3", "其他  2"}));
  // A control panel row shows its kind even though it has a subtitle, while an application row
  // shows the kind only when its subtitle is empty. The third entry is the status badge.
  EXPECT_EQ(subtitles, (std::vector<std::string>{"控制面板", "应用", "Done", "/opt/app"}));
  EXPECT_EQ(titles[2], "Copied");
  ASSERT_TRUE(find_item(w, "section_see_more"));
  EXPECT_EQ(find_item(w, "section_see_more")->property("text").toString().toStdString(), "查看更多");
}

TEST(LauncherTexts, EveryTextShowsDataAsPlainText) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  test::apply_fixture(w, true);
  w->set_detail_open(true);
  w->set_detail_title("<i>title</i>");
  w->set_error_text("<b>failed</b>");
  settle();
  int texts = 0;
  for (QQuickItem* item : test::all_items(w)) {
    // Looks at the text items and at types derived from them. The search input is a different
    // class and is passed over.
    if (!item->inherits("QQuickText")) continue;
    ++texts;
    // 0 is the value of Text.PlainText. With Qt's default, AutoText, a title such as
    // "<i>title</i>" would be taken for markup and drawn without its tags.
    EXPECT_EQ(item->property("textFormat").toInt(), 0) << item->property("text").toString().toStdString();
  }
  // Guards against an empty run: if no text items were found, the loop would pass without having
  // checked anything.
  EXPECT_GT(texts, 10);
  EXPECT_EQ(find_item(w, "detail_title")->property("text").toString().toStdString(), "<i>title</i>");
}

TEST(LauncherGlyphs, NamesPickTheirPicturesExactlyAndAnythingElseIsTheLogo) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  struct Case {
    const char* name;
    const char* file;
  };
  const Case cases[] = {{"settings", "settings.svg"},      {"calculator", "calculator.svg"},
                        {"Calculator", "logo.svg"},        {"", "logo.svg"},
                        {"arrow-left-light", "arrow-left-light.svg"}, {"magnify", "magnify.svg"},
                        {"star ", "logo.svg"}};
  // The window's table of named glyphs is its theme's.
  QObject* theme = qvariant_cast<QObject*>(w->window()->property("theme"));
  ASSERT_TRUE(theme);
  for (const Case& c : cases) {
    QVariant url;
    // Functions defined in QML take and return QVariant when called through invokeMethod, so both
    // the argument and the result are wrapped in one.
    QMetaObject::invokeMethod(theme, "glyph_picture", Q_RETURN_ARG(QVariant, url),
                              Q_ARG(QVariant, QString::fromUtf8(c.name)));
    EXPECT_TRUE(url.toString().endsWith(QString::fromLatin1("/glyphs/") + QString::fromLatin1(c.file)))
        << c.name << " -> " << url.toString().toStdString();
    // QImage opens resources by a path that starts with ":" and does not understand qrc URLs, so
    // the scheme is swapped. Loading the picture shows that the name leads to a readable file and
    // not just to a plausible address.
    QImage picture(url.toString().replace(QStringLiteral("qrc:"), QStringLiteral(":")));
    EXPECT_FALSE(picture.isNull()) << c.name;
  }
  // The back arrow stays visible: the light arrow on the dark palette.
  EXPECT_EQ(w->layout().back_glyph_name().toStdString(), "arrow-left-light");
  w->set_dark_theme(false);
  EXPECT_EQ(w->layout().back_glyph_name().toStdString(), "arrow-left-dark");
}

}  // namespace
}  // namespace vemra::ui
