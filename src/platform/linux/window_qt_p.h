// The launcher window's placement, activation and focus report on the desktop. UI windows are
// QWindow objects; every function runs on the user-interface thread.
#pragma once


#include "platform/platform.h"

namespace vemra::platform::linux_desktop {

void center_window_on_monitor(UiWindow window, float logical_height);

// Shows, raises and activates the window, then checks (without blocking the event loop) that
// the window manager made it the active window; says so on stderr when it did not.
void bring_window_to_front(UiWindow window);

// `callback` runs each time the window loses the keyboard focus; a later call replaces it.
void set_window_event_callback(UiWindow window, WindowEventCallback callback);

// Nothing to do here: X window managers have no per-window switch for their animations.
void disable_window_transitions(UiWindow window);

}  // namespace vemra::platform::linux_desktop
