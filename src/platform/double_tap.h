// Detector of a double tap of Ctrl from the desktop's raw key events.
#pragma once

#include <cstdint>

namespace vemra::platform {

// Which Ctrl key an event is about; Other for every other key.
enum class CtrlKey : std::uint8_t { Other = 0, Left = 1, Right = 2, Either = 4 };

// Fires on the second Ctrl press when the first clean tap ended at most 500 ms before it.
// Times are the desktop's millisecond clock, which wraps around after 2^32 ms.
class DoubleCtrlState {
 public:
  // Feeds one key event; true when this press completes a double tap.
  bool on_key(bool down, CtrlKey key, std::uint32_t time_ms);
  // Forgets a tap in progress (the last release time stays).
  void reset();

  bool armed() const { return armed_; }

 private:
  bool armed_ = false;
  std::uint32_t last_release_time_ = 0;
  bool tap_open_ = false;
  bool fired_ = false;
  std::uint8_t held_keys_ = 0;
};

}  // namespace vemra::platform
