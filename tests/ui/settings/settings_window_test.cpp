// The settings window run offscreen: it opens with fixture rows and reports what is clicked.
#include "ui/settings/settings_window.h"

#include <QColor>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace vemra::ui {
namespace {

using test::apply_settings_fixture;
using test::click;
using test::find_item;
using test::in_row;
using test::make_shown_settings_window;
using test::settle;

TEST(SettingsWindow, OpensHiddenWithItsDefaults) {
  test::ensure_offscreen_app();
  auto created = new_settings_window();
  ASSERT_TRUE(created.ok()) << created.error().chain();
  auto w = std::move(created).value();
  EXPECT_FALSE(w->window()->isVisible());
  EXPECT_EQ(w->window()->title().toStdString(), "Vemra Settings");
  EXPECT_TRUE(w->window()->flags() & Qt::FramelessWindowHint);
  EXPECT_EQ(w->get_current_page_id(), "general");
  EXPECT_EQ(w->get_current_page_title(), "General");
  EXPECT_TRUE(w->get_dark_mode());
  EXPECT_EQ(w->get_accent_color(), (Color{0x00, 0x67, 0xC0, 0xFF}));
  EXPECT_TRUE(w->get_animations_enabled());
  EXPECT_EQ(w->get_font_family(), "");
  EXPECT_EQ(w->get_font_size(), 14.0f);
  EXPECT_FALSE(w->get_edge_to_edge());
  EXPECT_FALSE(w->get_plugins_expanded());
  EXPECT_EQ(w->get_status_text(), "");
  EXPECT_EQ(w->window()->minimumSize(), QSize(760, 520));
  EXPECT_EQ(w->window()->size(), QSize(900, 650));
}

TEST(SettingsWindow, ShowsTheFixtureRowsAndReportsAToggleClick) {
  std::vector<std::string> log;
  auto w = make_shown_settings_window(&log);
  ASSERT_TRUE(w);
  apply_settings_fixture(w, true);
  ASSERT_TRUE(in_row(w, 0, "toggle_track"));
  click(w, in_row(w, 0, "toggle_click_area"));
  click(w, in_row(w, 1, "toggle_click_area"));
  EXPECT_EQ(log, (std::vector<std::string>{"setting_changed:launch_at_login=false",
                                            "setting_changed:show_tray_icon=true"}));
}

std::vector<SettingsEntry> all_rows() {
  std::vector<SettingsEntry> rows = test::fixture_general_rows();   // 0..8
  for (auto& r : test::fixture_folder_rows()) rows.push_back(r);    // 9, 10, 11
  for (auto& r : test::fixture_shortcut_rows()) rows.push_back(r);  // 12, 13, 14, 15 (add)
  for (auto& r : test::fixture_priority_rows()) rows.push_back(r);  // 16 heading .. 23 reset
  return rows;
}

void type_text(QWindow* window, const char* text) {
  for (const char* c = text; *c; ++c) QTest::keyClick(window, *c);
  settle();
}

struct Shown {
  std::vector<std::string> log;
  SettingsWindowHandle w;
};

std::unique_ptr<Shown> shown_with_all_rows() {
  auto s = std::make_unique<Shown>();
  s->w = make_shown_settings_window(&s->log);
  if (!s->w) return nullptr;
  apply_settings_fixture(s->w, true, all_rows());
  s->w->window()->resize(900, 2400);  // every row on screen
  settle();
  return s;
}

TEST(SettingsWindow, ClicksReportTheEntryKeyAndTheEditorsValueText) {
  struct Case {
    int row;
    const char* element;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {0, "toggle_click_area", {"setting_changed:launch_at_login=false"}},
      {1, "toggle_click_area", {"setting_changed:show_tray_icon=true"}},
      {2, "decrement_click_area", {"setting_changed:max_results=__decrement__"}},
      {2, "increment_click_area", {"setting_changed:max_results=__increment__"}},
      {6, "action_button", {"setting_changed:check_updates=__action__"}},
      {9, "browse_button", {"browse_folder:folders"}},
      {9, "remove_button", {"setting_changed:folders=__remove__"}},
      {11, "add_button", {"setting_changed:folders="}},
      {12, "shortcut_remove_button", {"shortcut_deleted:0"}},
      {14, "shortcut_remove_button", {"shortcut_deleted:2"}},
      {23, "priority_reset_button", {"setting_changed:result_order=__reset__"}},
      {17, "priority_grip", {}},  // a click on the grip does nothing
      {4, "text_frame", {}},      // focusing a field reports nothing
  };
  auto s = shown_with_all_rows();
  ASSERT_TRUE(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.element) + " of row " + std::to_string(c.row));
    s->log.clear();
    click(s->w, in_row(s->w, c.row, c.element));
    EXPECT_EQ(s->log, c.expected);
  }
  // The switch does not move on a click: the entry did not change, so a second click reports
  // the same value again.
  s->log.clear();
  click(s->w, in_row(s->w, 0, "toggle_click_area"));
  EXPECT_EQ(s->log, (std::vector<std::string>{"setting_changed:launch_at_login=false"}));
}

TEST(SettingsWindow, CloseGlyphAndPageRowsReportToTheWindow) {
  std::vector<std::string> log;
  auto w = make_shown_settings_window(&log);
  ASSERT_TRUE(w);
  apply_settings_fixture(w, true);
  click(w, find_item(w->window(), "close_touch_area"));
  auto pills = test::find_items(w->window(), "page_row_click_area");
  ASSERT_EQ(pills.size(), 9u);
  click(w, pills[2]);
  EXPECT_FALSE(w->get_plugins_expanded());
  click(w, pills[6]);  // the plugin group row opens the group and shows its page
  EXPECT_TRUE(w->get_plugins_expanded());
  click(w, pills[7]);
  click(w, pills[6]);  // and closes it again
  EXPECT_FALSE(w->get_plugins_expanded());
  EXPECT_EQ(log, (std::vector<std::string>{"close_requested", "page_selected:search", "page_selected:plugins",
                                            "page_selected:plugin/calc", "page_selected:plugins"}));
  // The window only reports: the page shown is the controller's to change.
  EXPECT_EQ(w->get_current_page_id(), "general");
}

TEST(SettingsWindow, CallbacksWithoutHandlersDoNothingAndTheDropQuestionAnswersFalse) {
  auto w = make_shown_settings_window();
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->invoke_can_drop_priority(DragData{"priority:plugin:a"}, "priority:plugin:b"));
  w->invoke_close_requested();
  w->invoke_shortcut_saved(-1, "", "", "", "", "", "", "", "", "");
}

TEST(SettingsWindow, TextIsCommittedOnlyByApply) {
  auto s = shown_with_all_rows();
  ASSERT_TRUE(s);
  QWindow* win = s->w->window();
  EXPECT_FALSE(in_row(s->w, 4, "apply_click_area"));
  click(s->w, in_row(s->w, 4, "text_input"));
  QTest::keyClick(win, Qt::Key_End);
  type_text(win, "x");
  ASSERT_TRUE(in_row(s->w, 4, "apply_click_area"));
  QTest::keyClick(win, Qt::Key_Backspace);
  settle();
  EXPECT_FALSE(in_row(s->w, 4, "apply_click_area"));  // back to the stored value
  type_text(win, "!");
  QTest::keyClick(win, Qt::Key_Return);
  QTest::keyClick(win, Qt::Key_Tab);
  settle();
  EXPECT_TRUE(s->log.empty());
  click(s->w, in_row(s->w, 4, "apply_click_area"));
  EXPECT_EQ(s->log, (std::vector<std::string>{"setting_changed:font_family=DejaVu Sans!"}));

  // The secret row masks what is typed and reports it plainly.
  s->log.clear();
  click(s->w, in_row(s->w, 7, "text_input"));
  QTest::keyClick(win, Qt::Key_End);
  type_text(win, "de");
  EXPECT_EQ(in_row(s->w, 7, "text_input")->property("echoMode").toInt(), 2);  // TextInput.Password
  click(s->w, in_row(s->w, 7, "apply_click_area"));
  EXPECT_EQ(s->log, (std::vector<std::string>{"setting_changed:api_token=abcde"}));

  // An edited folder shows Apply between Browse and Remove.
  s->log.clear();
  click(s->w, in_row(s->w, 10, "path_input"));
  QTest::keyClick(win, Qt::Key_End);
  type_text(win, "/bin");
  click(s->w, in_row(s->w, 10, "add_button"));
  EXPECT_EQ(in_row(s->w, 10, "add_button")->property("text").toString().toStdString(), "Apply");
  EXPECT_EQ(s->log, (std::vector<std::string>{"setting_changed:folders=/opt/apps/bin"}));
}

TEST(SettingsWindow, TheTextFieldKeepsTheCaretInsideItsFrame) {
  auto s = shown_with_all_rows();
  ASSERT_TRUE(s);
  QQuickItem* input = in_row(s->w, 4, "text_input");
  click(s->w, input);
  QTest::keyClick(s->w->window(), Qt::Key_End);
  type_text(s->w->window(), "a long family name that does not fit the field at all");
  QQuickItem* row = test::entry_row(s->w, 4);
  const double scroll = row->property("text_scroll").toDouble();
  const double caret = input->property("cursorRectangle").toRectF().x();
  EXPECT_GT(input->width(), 214);
  EXPECT_LT(scroll, 0);
  EXPECT_NEAR(scroll + caret, 217, 0.5);
  QTest::keyClick(s->w->window(), Qt::Key_Home);
  settle();
  EXPECT_NEAR(row->property("text_scroll").toDouble(), 5, 0.5);
}

TEST(SettingsWindow, ChoicePickReportsTheOptionValue) {
  auto s = shown_with_all_rows();
  ASSERT_TRUE(s);
  QQuickItem* box = in_row(s->w, 3, "choice_box");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->property("currentIndex").toInt(), 1);
  click(s->w, box);
  box->forceActiveFocus();
  QTest::keyClick(s->w->window(), Qt::Key_Escape);  // close the list the click opened
  settle();
  s->log.clear();
  QTest::keyClick(s->w->window(), Qt::Key_Down);  // the combo box's own stepping
  settle();
  EXPECT_EQ(s->log, (std::vector<std::string>{"setting_changed:language=zh-CN"}));
}

TEST(SettingsWindow, ShortcutFormSavesTheNineDraftsInOrder) {
  auto s = shown_with_all_rows();
  ASSERT_TRUE(s);
  QWindow* win = s->w->window();
  QQuickItem* row = test::entry_row(s->w, 13);
  ASSERT_EQ(row->height(), 70);
  EXPECT_EQ(in_row(s->w, 13, "shortcut_toggle_button")->property("text").toString().toStdString(), "Edit");
  click(s->w, in_row(s->w, 13, "shortcut_toggle_button"));
  EXPECT_EQ(row->height(), 412);
  EXPECT_EQ(in_row(s->w, 13, "shortcut_toggle_button")->property("text").toString().toStdString(), "Cancel");
  EXPECT_FALSE(in_row(s->w, 13, "shortcut_remove_button"));
  EXPECT_TRUE(in_row(s->w, 13, "shortcut_target_field"));  // a command has a target
  EXPECT_FALSE(in_row(s->w, 13, "shortcut_template_field"));
  click(s->w, test::find_item_below(in_row(s->w, 13, "arguments_field"), "field_input"));
  type_text(win, "-d 2");
  QTest::keyClick(win, Qt::Key_Return);  // Enter does not save
  settle();
  EXPECT_TRUE(s->log.empty());
  click(s->w, in_row(s->w, 13, "save_button"));
  EXPECT_EQ(s->log, (std::vector<std::string>{
                        "shortcut_saved:1|-d 2||execute|Processes||top|command|/usr/bin/htop|"}));
  EXPECT_EQ(row->height(), 412);  // the form stays open after a save

  // Cancel drops what was typed.
  click(s->w, in_row(s->w, 13, "shortcut_toggle_button"));
  EXPECT_EQ(row->height(), 70);
  EXPECT_EQ(row->property("draft_arguments").toString().toStdString(), "");
  // The add row opens on URL and Execute with the template field and reports index -1.
  s->log.clear();
  click(s->w, in_row(s->w, 15, "shortcut_toggle_button"));
  EXPECT_EQ(in_row(s->w, 15, "type_box")->property("currentIndex").toInt(), 0);
  EXPECT_EQ(in_row(s->w, 15, "mode_box")->property("currentIndex").toInt(), 0);
  EXPECT_EQ(in_row(s->w, 15, "mode_hint")->property("text").toString().toStdString(),
            "Enter runs the typed input directly.");
  QQuickItem* template_field = in_row(s->w, 15, "shortcut_template_field");
  ASSERT_TRUE(template_field);
  EXPECT_EQ(test::find_item_below(template_field, "field_caption")->property("text").toString().toStdString(),
            "URL template (include {query})");
  click(s->w, test::find_item_below(template_field, "field_input"));
  type_text(win, "https://x.org/{query}");
  // Picking another type swaps in the target field; the template draft stays.
  in_row(s->w, 15, "type_box")->forceActiveFocus();
  QTest::keyClick(win, Qt::Key_Down);
  settle();
  EXPECT_TRUE(in_row(s->w, 15, "shortcut_target_field"));
  EXPECT_FALSE(in_row(s->w, 15, "shortcut_template_field"));
  click(s->w, in_row(s->w, 15, "save_button"));
  EXPECT_EQ(s->log, (std::vector<std::string>{"shortcut_saved:-1|||execute||||application||https://x.org/{query}"}));
}

TEST(SettingsWindow, ARewrittenRowDropsItsDraftsAndAnUnchangedRowKeepsThem) {
  auto s = shown_with_all_rows();
  ASSERT_TRUE(s);
  QWindow* win = s->w->window();
  auto model = s->w->get_entries();
  click(s->w, in_row(s->w, 4, "text_input"));
  QTest::keyClick(win, Qt::Key_End);
  type_text(win, "!");
  click(s->w, in_row(s->w, 13, "shortcut_toggle_button"));
  click(s->w, in_row(s->w, 5, "hotkey_click_area"));
  QQuickItem* text_row = test::entry_row(s->w, 4);
  QQuickItem* shortcut_row = test::entry_row(s->w, 13);
  QQuickItem* hotkey_row = test::entry_row(s->w, 5);
  ASSERT_TRUE(hotkey_row->property("hotkey_recording").toBool());

  // A rebuild after another setting changed rewrites only that row.
  std::vector<SettingsEntry> rebuilt = all_rows();
  rebuilt[0].value = "false";
  model->merge_rows(rebuilt);
  settle();
  EXPECT_EQ(text_row->property("value_draft").toString().toStdString(), "DejaVu Sans!");
  EXPECT_EQ(shortcut_row->height(), 412);
  EXPECT_TRUE(hotkey_row->property("hotkey_recording").toBool());
  // The rewritten switch slides to off.
  EXPECT_TRUE(test::wait_for([&] { return in_row(s->w, 0, "toggle_knob")->x() == 3; }));

  // A content-equal row with new option lists is still a new record for the window.
  SettingsEntry text = model->rows()[4];
  model->set_row(4, text);  // identical: nothing happens
  settle();
  EXPECT_EQ(text_row->property("value_draft").toString().toStdString(), "DejaVu Sans!");
  text.option_labels = make_option_list({});
  model->set_row(4, text);
  settle();
  EXPECT_EQ(text_row->property("value_draft").toString().toStdString(), "DejaVu Sans");

  // Rewritten rows close the form and end the recording.
  SettingsEntry shortcut = model->rows()[13];
  shortcut.shortcut_prefix = "ps";
  model->set_row(13, shortcut);
  SettingsEntry hotkey = model->rows()[5];
  hotkey.value = "Alt+Space";
  model->set_row(5, hotkey);
  settle();
  EXPECT_EQ(shortcut_row->height(), 70);
  EXPECT_EQ(shortcut_row->property("draft_prefix").toString().toStdString(), "ps");
  EXPECT_FALSE(hotkey_row->property("hotkey_recording").toBool());
  EXPECT_EQ(in_row(s->w, 5, "hotkey_label")->property("text").toString().toStdString(), "Alt+Space");

  // Rows appended and dropped at the end leave the others alone.
  rebuilt = all_rows();
  rebuilt.resize(6);
  rebuilt[5] = hotkey;
  rebuilt[4] = text;
  rebuilt[0].value = "false";
  click(s->w, in_row(s->w, 4, "text_input"));
  type_text(win, "?");
  model->merge_rows(rebuilt);
  settle();
  EXPECT_EQ(model->rowCount(), 6);
  EXPECT_EQ(test::find_items(s->w->window(), "entry_row").size(), 6u);
  EXPECT_EQ(test::entry_row(s->w, 4)->property("value_draft").toString().toStdString().back(), '?');
}

TEST(SettingsWindow, PlainTextShowsMarkupAsTyped) {
  auto s = shown_with_all_rows();
  ASSERT_TRUE(s);
  QQuickItem* description = in_row(s->w, 7, "description_text");
  EXPECT_EQ(description->property("textFormat").toInt(), 0);  // Text.PlainText
  EXPECT_EQ(description->property("text").toString().toStdString(), "Kept on this computer <b>only</b>.");
  s->w->set_status_text("<i>not</i> styled");
  settle();
  EXPECT_EQ(find_item(s->w->window(), "status_line")->property("textFormat").toInt(), 0);
}

TEST(SettingsWindow, StatusLineHidesWhileEmptyAndColoursErrors) {
  auto w = make_shown_settings_window();
  ASSERT_TRUE(w);
  QQuickItem* status = find_item(w->window(), "status_line");
  w->set_status_is_error(true);
  settle();
  EXPECT_FALSE(status->isVisible());
  w->set_status_text("Shortcut no longer exists");
  settle();
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->property("color").value<QColor>(), QColor("#D96C6C"));
  w->set_status_is_error(false);
  settle();
  EXPECT_EQ(status->property("color").value<QColor>(), QColor("#B1B1BC"));
}

TEST(SettingsWindow, ScrollingToTheTopAndReplacingTheModels) {
  auto s = shown_with_all_rows();
  ASSERT_TRUE(s);
  s->w->window()->resize(900, 650);
  settle();
  QQuickItem* list = find_item(s->w->window(), "entry_list");
  list->setProperty("contentY", 600);
  settle();
  EXPECT_GT(s->w->get_entries_scroll_offset(), 0);
  s->w->scroll_entries_to_top();
  settle();
  EXPECT_EQ(s->w->get_entries_scroll_offset(), 0);
  // Setting the model the window holds changes nothing; a new one resets every row.
  auto model = s->w->get_entries();
  s->w->set_entries(model);
  s->w->set_entries(make_settings_entry_model());
  settle();
  EXPECT_TRUE(test::find_items(s->w->window(), "entry_row").empty());
  s->w->set_pages(std::make_shared<SettingsPageModel>());
  settle();
  EXPECT_TRUE(test::find_items(s->w->window(), "page_row").empty());
}

}  // namespace
}  // namespace vemra::ui
