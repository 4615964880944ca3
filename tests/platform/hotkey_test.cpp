#include "platform/hotkey.h"

#include <gtest/gtest.h>

namespace vemra::platform {
namespace {

TEST(ParseHotkey, DoubleTapTexts) {
  for (const char* text : {"Ctrl+Ctrl", "ctrl+ctrl", "CONTROL+CONTROL", "control+Control",
                           "  Ctrl  +\tCtrl "}) {
    EXPECT_EQ(parse_hotkey(text), HotkeySpec::double_ctrl()) << text;
  }
}

TEST(ParseHotkey, Combinations) {
  struct Case {
    const char* text;
    std::uint32_t modifiers;
    std::uint32_t key;
  };
  const Case cases[] = {
      {"Alt+Space", kModAlt, 0x20},
      {"Win+Shift+S", kModWin | kModShift, 0x53},
      {"ctrl+alt+f5", kModControl | kModAlt, 0x74},
      {"Ctrl+F", kModControl, 0x46},
      {"Ctrl+Plus", kModControl, 0xBB},
      {"Ctrl+F07", kModControl, 0x76},
      {"Ctrl+F1", kModControl, 0x70},
      {"Ctrl+F24", kModControl, 0x87},
      {"Meta+a", kModWin, 0x41},
      {"Space+Alt", kModAlt, 0x20},        // any order
      {"Ctrl+Ctrl+Alt+K", kModControl | kModAlt, 0x4B},  // repeated modifiers combine
      {"Ctrl+Control+Shift+1", kModControl | kModShift, 0x31},
      {"Alt+Backspace", kModAlt, 0x08}, {"Alt+Tab", kModAlt, 0x09},
      {"Alt+Enter", kModAlt, 0x0D},     {"Alt+Return", kModAlt, 0x0D},
      {"Alt+Esc", kModAlt, 0x1B},       {"Alt+Escape", kModAlt, 0x1B},
      {"Alt+PageUp", kModAlt, 0x21},    {"Alt+PageDown", kModAlt, 0x22},
      {"Alt+End", kModAlt, 0x23},       {"Alt+Home", kModAlt, 0x24},
      {"Alt+Left", kModAlt, 0x25},      {"Alt+Up", kModAlt, 0x26},
      {"Alt+Right", kModAlt, 0x27},     {"Alt+Down", kModAlt, 0x28},
      {"Alt+Insert", kModAlt, 0x2D},    {"Alt+Delete", kModAlt, 0x2E},
      {"Shift+)", kModShift, 0x30},     {"Shift+!", kModShift, 0x31},
      {"Shift+@", kModShift, 0x32},     {"Shift+#", kModShift, 0x33},
      {"Shift+$", kModShift, 0x34},     {"Shift+%", kModShift, 0x35},
      {"Shift+^", kModShift, 0x36},     {"Shift+&", kModShift, 0x37},
      {"Shift+*", kModShift, 0x38},     {"Shift+(", kModShift, 0x39},
      {"Alt+;", kModAlt, 0xBA},         {"Alt+:", kModAlt, 0xBA},
      {"Alt+=", kModAlt, 0xBB},         {"Alt+,", kModAlt, 0xBC},
      {"Alt+<", kModAlt, 0xBC},         {"Alt+-", kModAlt, 0xBD},
      {"Alt+_", kModAlt, 0xBD},         {"Alt+.", kModAlt, 0xBE},
      {"Alt+>", kModAlt, 0xBE},         {"Alt+/", kModAlt, 0xBF},
      {"Alt+?", kModAlt, 0xBF},         {"Alt+`", kModAlt, 0xC0},
      {"Alt+~", kModAlt, 0xC0},         {"Alt+[", kModAlt, 0xDB},
      {"Alt+{", kModAlt, 0xDB},         {"Alt+\\", kModAlt, 0xDC},
      {"Alt+|", kModAlt, 0xDC},         {"Alt+]", kModAlt, 0xDD},
      {"Alt+}", kModAlt, 0xDD},         {"Alt+'", kModAlt, 0xDE},
      {"Alt+\"", kModAlt, 0xDE},        {"Alt+9", kModAlt, 0x39},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_hotkey(c.text), HotkeySpec::combination(c.modifiers, c.key)) << c.text;
  }
}

TEST(ParseHotkey, InvalidTexts) {
  for (const char* text : {"", "Ctrl+Control", "Ctrl", "Ctrl+Ctrl+Ctrl", "Space", "Ctrl+A+B",
                           "Ctrl++", "+", "Ctrl+F0", "Ctrl+F25", "Ctrl+F1A", "Ctrl+F-1",
                           "Ctrl+F99999999999", "Ctrl+", "+Ctrl+A", "Ctrl+Super",
                           "Alt+\xC3\xA9", "Ctrl+@@", "Ctrl+Enterr", "Hyper+A", "Alt+ "}) {
    EXPECT_EQ(parse_hotkey(text).kind, HotkeySpec::Kind::Invalid) << "'" << text << "'";
  }
}

}  // namespace
}  // namespace vemra::platform
