#include "platform/hotkey.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "utils/text.h"

namespace vemra::platform {

namespace {

std::string trim_upper(std::string_view piece) { return ascii_upper(trim_ascii_space(piece)); }

std::vector<std::string> split_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) {
      pieces.push_back(trim_upper(text.substr(start)));
      return pieces;
    }
    pieces.push_back(trim_upper(text.substr(start, plus - start)));
    start = plus + 1;
  }
}

std::optional<std::uint32_t> modifier_flag(const std::string& piece) {
  if (piece == "ALT") return kModAlt;
  if (piece == "CTRL" || piece == "CONTROL") return kModControl;
  if (piece == "SHIFT") return kModShift;
  if (piece == "WIN" || piece == "META") return kModWin;
  return std::nullopt;
}

constexpr std::array<std::pair<std::string_view, std::uint32_t>, 18> kNamedKeys{{
    {"BACKSPACE", 0x08}, {"TAB", 0x09},      {"ENTER", 0x0D},    {"RETURN", 0x0D},
    {"ESC", 0x1B},       {"ESCAPE", 0x1B},   {"SPACE", 0x20},    {"PAGEUP", 0x21},
    {"PAGEDOWN", 0x22},  {"END", 0x23},      {"HOME", 0x24},     {"LEFT", 0x25},
    {"UP", 0x26},        {"RIGHT", 0x27},    {"DOWN", 0x28},     {"INSERT", 0x2D},
    {"DELETE", 0x2E},    {"PLUS", 0xBB},
}};

std::optional<std::uint32_t> char_key(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c);
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c);
  // Shifted digits of a US layout name their digit key.
  constexpr std::string_view shifted_digits = ")!@#$%^&*(";
  if (const auto pos = shifted_digits.find(c); pos != std::string_view::npos) {
    return static_cast<std::uint32_t>(0x30 + pos);
  }
  switch (c) {
    case ';': case ':': return 0xBA;
    case '=': return 0xBB;
    case ',': case '<': return 0xBC;
    case '-': case '_': return 0xBD;
    case '.': case '>': return 0xBE;
    case '/': case '?': return 0xBF;
    case '`': case '~': return 0xC0;
    case '[': case '{': return 0xDB;
    case '\\': case '|': return 0xDC;
    case ']': case '}': return 0xDD;
    case '\'': case '"': return 0xDE;
    default: return std::nullopt;
  }
}

// "F" + decimal 1..24 (leading zeros allowed). A longer "F..." piece that is no such number
// names nothing.
std::optional<std::uint32_t> function_key(const std::string& piece) {
  std::uint64_t n = 0;
  for (std::size_t i = 1; i < piece.size(); ++i) {
    const char c = piece[i];
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    if (n > 0xFFFFFFFFull) return std::nullopt;  // not a 32-bit number
  }
  if (n < 1 || n > 24) return std::nullopt;
  return static_cast<std::uint32_t>(0x6F + n);
}

std::optional<std::uint32_t> key_code(const std::string& piece) {
  for (const auto& [name, code] : kNamedKeys) {
    if (piece == name) return code;
  }
  if (piece.size() >= 2 && piece[0] == 'F') return function_key(piece);
  if (piece.size() == 1) return char_key(piece[0]);
  return std::nullopt;
}

}  // namespace

HotkeySpec parse_hotkey(std::string_view text) {
  const std::vector<std::string> pieces = split_pieces(text);
  if (pieces.size() == 2 && pieces[0] == pieces[1] &&
      (pieces[0] == "CTRL" || pieces[0] == "CONTROL")) {
    return HotkeySpec::double_ctrl();
  }
  std::uint32_t modifiers = 0;
  std::optional<std::uint32_t> key;
  for (const std::string& piece : pieces) {
    if (piece.empty()) return HotkeySpec::invalid();
    if (const auto flag = modifier_flag(piece)) {
      modifiers |= *flag;
      continue;
    }
    const auto code = key_code(piece);
    if (!code || key) return HotkeySpec::invalid();
    key = code;
  }
  if (modifiers == 0 || !key) return HotkeySpec::invalid();
  return HotkeySpec::combination(modifiers, *key);
}

}  // namespace vemra::platform
