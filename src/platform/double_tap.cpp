#include "platform/double_tap.h"

namespace vemra::platform {

namespace {
constexpr std::uint32_t kDoubleTapWindowMs = 500;
}

bool DoubleCtrlState::on_key(bool down, CtrlKey key, std::uint32_t time_ms) {
  if (key == CtrlKey::Other) {
    if (down) {
      armed_ = false;
      if (held_keys_ != 0) tap_open_ = false;  // Ctrl+C is no tap
    }
    return false;
  }
  const auto bit = static_cast<std::uint8_t>(key);
  if (down) {
    if (held_keys_ != 0) {  // auto-repeat, or the other Ctrl key while one is held
      held_keys_ |= bit;
      return false;
    }
    // Unsigned subtraction keeps the window right across a wrap of the clock.
    const bool fire = armed_ && static_cast<std::uint32_t>(time_ms - last_release_time_) <=
                                    kDoubleTapWindowMs;
    armed_ = false;
    tap_open_ = true;
    fired_ = fire;
    held_keys_ |= bit;
    return fire;
  }
  // Some desktops report one release per device; a release of a key that is not down is
  // nothing, or the duplicate would restart the tap.
  if ((held_keys_ & bit) == 0) return false;
  held_keys_ &= static_cast<std::uint8_t>(~bit);
  if (held_keys_ == 0) {
    armed_ = tap_open_ && !fired_;
    last_release_time_ = time_ms;
    tap_open_ = false;
    fired_ = false;
  }
  return false;
}

void DoubleCtrlState::reset() {
  armed_ = false;
  tap_open_ = false;
  fired_ = false;
  held_keys_ = 0;
}

}  // namespace vemra::platform
