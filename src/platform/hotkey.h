// The hotkey text and what it names: a double tap of Ctrl or a key combination.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vemra::platform {

// Modifier flags of a combination (the same bits as the Windows hotkey flags).
inline constexpr std::uint32_t kModAlt = 0x1;
inline constexpr std::uint32_t kModControl = 0x2;
inline constexpr std::uint32_t kModShift = 0x4;
inline constexpr std::uint32_t kModWin = 0x8;

// Key codes are Windows virtual-key codes, so the texts mean the same on every desktop.
struct HotkeySpec {
  enum class Kind : std::uint8_t { DoubleCtrl = 0, Combination = 1, Invalid = 2 };
  Kind kind = Kind::Invalid;
  std::uint32_t modifiers = 0;  // Combination only
  std::uint32_t key = 0;        // Combination only

  static HotkeySpec double_ctrl() { return {Kind::DoubleCtrl, 0, 0}; }
  static HotkeySpec combination(std::uint32_t modifiers, std::uint32_t key) {
    return {Kind::Combination, modifiers, key};
  }
  static HotkeySpec invalid() { return {Kind::Invalid, 0, 0}; }

  bool operator==(const HotkeySpec&) const = default;
};

inline constexpr std::string_view kDefaultHotkey = "Ctrl+Ctrl";

// Pure: "Ctrl+Ctrl", "Alt+Space", "Win+Shift+S", "ctrl+alt+f5", "Ctrl+Plus" ...
HotkeySpec parse_hotkey(std::string_view text);

}  // namespace vemra::platform
