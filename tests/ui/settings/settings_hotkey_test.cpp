// The hotkey field records a modifier combination or a double tap of Ctrl, and consumes keys
// only while it records.
#include "ui/settings/settings_window.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings_fixture.h"

namespace vemra::ui {
namespace {

using test::click;
using test::in_row;
using test::settle;

struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  QString text = QString();
  bool repeat = false;
};

void press(QWindow* window, const Key& k) {
  QString text = k.text;
  if (text.isNull() && k.key >= 0x20 && k.key <= 0x7e) text = QString(QChar(k.key)).toLower();
  QKeyEvent event(QEvent::KeyPress, k.key, k.modifiers, text, k.repeat);
  QCoreApplication::sendEvent(window, &event);
  QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, text, false);
  QCoreApplication::sendEvent(window, &release);
}

TEST(SettingsHotkeyField, RecordsCombinationsAndTheCtrlDoubleTap) {
  const auto ctrl = Qt::ControlModifier;
  const auto alt = Qt::AltModifier;
  const auto shift = Qt::ShiftModifier;
  const auto meta = Qt::MetaModifier;
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::vector<std::string> expected;
    bool still_recording;
  };
  const std::vector<Case> cases = {
      {"ctrl tapped twice", {{Qt::Key_Control, ctrl}, {Qt::Key_Control, ctrl}}, {"hotkey=Ctrl+Ctrl"}, false},
      {"a letter between the taps", {{Qt::Key_Control}, {Qt::Key_A}, {Qt::Key_Control}}, {"hotkey=Ctrl+Ctrl"}, false},
      {"held ctrl repeats are no tap", {{Qt::Key_Control, ctrl}, {Qt::Key_Control, ctrl, {}, true}}, {}, true},
      {"ctrl with shift held is no tap", {{Qt::Key_Control, shift}, {Qt::Key_Control, shift}}, {}, true},
      {"ctrl alt space", {{Qt::Key_Space, ctrl | alt, " "}}, {"hotkey=Ctrl+Alt+Space"}, false},
      {"win f12", {{Qt::Key_F12, meta}}, {"hotkey=Win+F12"}, false},
      {"shift plus", {{Qt::Key_Plus, shift, "+"}}, {"hotkey=Shift+Plus"}, false},
      {"alt enter", {{Qt::Key_Return, alt, "\r"}}, {"hotkey=Alt+Enter"}, false},
      {"fixed modifier order", {{Qt::Key_K, shift | alt | ctrl, "k"}}, {"hotkey=Ctrl+Alt+Shift+k"}, false},
      {"ctrl letter gives a control character", {{Qt::Key_K, ctrl, "\x0b"}}, {"hotkey=Ctrl+K"}, false},
      {"ctrl f5 after a pending tap", {{Qt::Key_Control}, {Qt::Key_F5, ctrl}}, {"hotkey=Ctrl+F5"}, false},
      {"modifiers alone", {{Qt::Key_Control, ctrl}, {Qt::Key_Shift, ctrl | shift}}, {}, true},
      {"a key without modifiers", {{Qt::Key_F5}, {Qt::Key_A}}, {}, true},
      {"a key without text", {{Qt::Key_unknown, ctrl, ""}}, {}, true},
      {"escape cancels", {{Qt::Key_Escape}}, {}, false},
      {"escape with ctrl is ignored", {{Qt::Key_Escape, ctrl}}, {}, true},
      {"one report per press", {{Qt::Key_A, alt}, {Qt::Key_B, alt}}, {"hotkey=Alt+a"}, false},
  };
  std::vector<std::string> log;
  auto w = test::make_shown_settings_window(&log);
  ASSERT_TRUE(w);
  test::apply_settings_fixture(w, true);
  QQuickItem* row = test::entry_row(w, 5);
  ASSERT_TRUE(row);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    click(w, in_row(w, 5, "hotkey_click_area"));
    ASSERT_TRUE(row->property("hotkey_recording").toBool());
    EXPECT_EQ(in_row(w, 5, "hotkey_label")->property("text").toString().toStdString(),
              "Press a modifier and key, tap Ctrl twice, or Escape to cancel");
    log.clear();
    for (const Key& k : c.keys) press(w->window(), k);
    settle();
    std::vector<std::string> reports;
    for (const auto& line : log) reports.push_back(line.substr(line.find(':') + 1));
    EXPECT_EQ(reports, c.expected);
    EXPECT_EQ(row->property("hotkey_recording").toBool(), c.still_recording);
    if (!c.still_recording) {
      EXPECT_EQ(in_row(w, 5, "hotkey_label")->property("text").toString().toStdString(), "Ctrl+Ctrl");
    }
    press(w->window(), {Qt::Key_Escape});  // end any recording left running
    settle();
  }
}

TEST(SettingsHotkeyField, KeysPassOnUnlessRecording) {
  std::vector<std::string> log;
  auto w = test::make_shown_settings_window(&log);
  ASSERT_TRUE(w);
  test::apply_settings_fixture(w, true);
  click(w, in_row(w, 5, "hotkey_click_area"));
  QQuickItem* handler = in_row(w, 5, "hotkey_key_handler");
  ASSERT_TRUE(handler->hasActiveFocus());
  QKeyEvent consumed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QCoreApplication::sendEvent(w->window(), &consumed);
  EXPECT_TRUE(consumed.isAccepted());
  press(w->window(), {Qt::Key_Escape});
  settle();
  EXPECT_TRUE(handler->hasActiveFocus());
  QKeyEvent passed(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier, "a");
  QCoreApplication::sendEvent(w->window(), &passed);
  EXPECT_FALSE(passed.isAccepted());
  EXPECT_TRUE(log.empty());
}

TEST(SettingsHotkeyField, APendingTapLapsesAfterTheTapWindow) {
  std::vector<std::string> log;
  auto w = test::make_shown_settings_window(&log);
  ASSERT_TRUE(w);
  test::apply_settings_fixture(w, true);
  click(w, in_row(w, 5, "hotkey_click_area"));
  QQuickItem* row = test::entry_row(w, 5);
  EXPECT_EQ(test::find_item_below(row, "hotkey_tap_timer"), nullptr);  // not a visual item
  press(w->window(), {Qt::Key_Control});
  EXPECT_TRUE(row->property("hotkey_ctrl_tap_pending").toBool());
  // The tap window closes by itself (500 ms); a Ctrl tap then only opens a new one.
  EXPECT_TRUE(test::wait_for([&] { return !row->property("hotkey_ctrl_tap_pending").toBool(); }));
  EXPECT_TRUE(row->property("hotkey_recording").toBool());
  press(w->window(), {Qt::Key_Control});
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(row->property("hotkey_ctrl_tap_pending").toBool());
  // A click while recording drops the pending tap.
  click(w, in_row(w, 5, "hotkey_click_area"));
  EXPECT_FALSE(row->property("hotkey_ctrl_tap_pending").toBool());
  press(w->window(), {Qt::Key_Control});
  press(w->window(), {Qt::Key_Control});
  EXPECT_EQ(log, (std::vector<std::string>{"setting_changed:hotkey=Ctrl+Ctrl"}));
}

}  // namespace
}  // namespace vemra::ui
