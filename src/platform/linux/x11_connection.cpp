/*
 * Opens X connections one at a time and hands them out under shared ownership, keeping one for
 * reuse that is replaced under a lock once it has failed or $DISPLAY has changed.
 */
#include "platform/linux/x11_connection_p.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace vemra::platform::linux_desktop {

XConnection::~XConnection() {
  if (conn != nullptr) xcb_disconnect(conn);
}

xcb_connection_t* connect_to_x(int* screen) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  return xcb_connect(nullptr, screen);
}

std::shared_ptr<XConnection> open_x_connection() {
  auto x = std::make_shared<XConnection>();
  x->conn = connect_to_x(&x->screen);
  // xcb_connect returns an object even when it fails, and that object still has to be
  // disconnected; the destructor does so on this early return.
  if (xcb_connection_has_error(x->conn)) return nullptr;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x->conn));
  for (int i = 0; i < x->screen && it.rem; ++i) xcb_screen_next(&it);
  if (it.rem == 0 || it.data == nullptr) return nullptr;
  x->root = it.data->root;
  return x;
}

std::shared_ptr<XConnection> kept_x_connection() {
  static std::mutex mutex;
  static std::shared_ptr<XConnection> kept;
  static std::string kept_display;
  const char* env = std::getenv("DISPLAY");
  const std::string display = env != nullptr ? env : "";
  std::lock_guard lock(mutex);
  if (!kept || display != kept_display || xcb_connection_has_error(kept->conn)) {
    // A holder of the old one keeps it until it lets go.
    kept = open_x_connection();
    // Recorded after a failed open too; the null connection alone makes the next call try again.
    kept_display = display;
  }
  return kept;
}

}  // namespace vemra::platform::linux_desktop
