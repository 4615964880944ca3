#include "platform/linux/shell_launch_window_x11_p.h"

#include <unistd.h>

#include <optional>

#include "platform/linux/window_x11.h"
#include "platform/window_list.h"

namespace vemra::platform::linux_desktop {

namespace {

std::optional<WindowFacts> facts_of(std::int64_t window) {
  for (auto& f : managed_window_facts()) {
    if (static_cast<std::int64_t>(f.window) == window) return f;
  }
  return std::nullopt;
}

}  // namespace

bool X11WindowControl::window_exists(std::int64_t window) {
  const auto f = facts_of(window);
  return f && f->exists;
}

std::uint32_t X11WindowControl::window_process_id(std::int64_t window) {
  const auto f = facts_of(window);
  return f ? f->process_id : 0;
}

bool X11WindowControl::window_is_eligible(std::int64_t window) {
  const auto f = facts_of(window);
  return f && is_listed_window(*f, static_cast<std::uint32_t>(::getpid()));
}

// _NET_ACTIVE_WINDOW de-iconifies the window itself, so there is no separate restore step.
bool X11WindowControl::window_is_minimized(std::int64_t) { return false; }
void X11WindowControl::restore_window(std::int64_t) {}

bool X11WindowControl::activate_window(std::int64_t window) {
  return linux_desktop::activate_window(static_cast<std::uint64_t>(window));
}

}  // namespace vemra::platform::linux_desktop
