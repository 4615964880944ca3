#include "platform/compositing.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/linux/x11_connection_p.h"

namespace vemra::platform {

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

}  // namespace

// Asked on every show of a window, so through the kept connection: two round trips, no connect.
bool desktop_composites_windows() {
  const auto x = linux_desktop::kept_x_connection();
  if (!x) return false;
  const std::string name = "_NET_WM_CM_S" + std::to_string(x->screen);
  Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
      x->conn, xcb_intern_atom(x->conn, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
  if (!atom || atom->atom == XCB_ATOM_NONE) return false;
  Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(x->conn, xcb_get_selection_owner(x->conn, atom->atom), nullptr));
  return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace vemra::platform
