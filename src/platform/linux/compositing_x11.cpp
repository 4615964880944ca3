#include "platform/compositing.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace vemra::platform {

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

}  // namespace

bool desktop_composites_windows() {
  int screen = 0;
  xcb_connection_t* conn = xcb_connect(nullptr, &screen);
  bool composited = false;
  if (xcb_connection_has_error(conn) == 0) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    if (atom && atom->atom != XCB_ATOM_NONE) {
      Reply<xcb_get_selection_owner_reply_t> owner(
          xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atom->atom), nullptr));
      composited = owner && owner->owner != XCB_WINDOW_NONE;
    }
  }
  xcb_disconnect(conn);
  return composited;
}

}  // namespace vemra::platform
