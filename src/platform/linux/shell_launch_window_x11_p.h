// The window switch of activated results, over the window manager's client list.
#pragma once

#include "platform/shell_launch.h"

namespace vemra::platform::linux_desktop {

// Reads the desktop's facts afresh on every question; switching asks the window manager, which
// also restores a minimised window.
class X11WindowControl final : public WindowControl {
 public:
  bool window_exists(std::int64_t window) override;
  std::uint32_t window_process_id(std::int64_t window) override;
  bool window_is_eligible(std::int64_t window) override;
  bool window_is_minimized(std::int64_t window) override;
  void restore_window(std::int64_t window) override;
  bool activate_window(std::int64_t window) override;
};

}  // namespace vemra::platform::linux_desktop
