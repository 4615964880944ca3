// Whether the desktop blends translucent windows: without a compositing manager their
// transparent pixels show black, so the windows draw an opaque frame instead.
#pragma once

namespace vemra::platform {

// True while a compositing manager runs for the default screen (on X11 the owner of the
// _NET_WM_CM_Sn selection); false without one or without a display.
bool desktop_composites_windows();

}  // namespace vemra::platform
