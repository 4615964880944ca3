// X connections of our own, beside the toolkit's. Opening one costs a socket, the
// authentication and the server's setup data, so the reads the show path makes on every show
// (compositor present, active window) go through one connection kept for the run.
#pragma once

#include <xcb/xcb.h>

#include <memory>

namespace vemra::platform::linux_desktop {

struct XConnection {
  XConnection() = default;
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  int screen = 0;
};

// xcb_connect, one call at a time: the authority-file lookup it makes (libXau) writes a static
// buffer, so two of our threads must not connect at once. The toolkit connects before any of
// our threads starts.
xcb_connection_t* connect_to_x(int* screen);

// A new connection to $DISPLAY; null when there is none. Its events are the caller's.
std::shared_ptr<XConnection> open_x_connection();

// The connection kept for requests and replies from any thread (xcb serialises them); made
// again when it broke or $DISPLAY changed. Nobody selects events on it. Null without X.
std::shared_ptr<XConnection> kept_x_connection();

}  // namespace vemra::platform::linux_desktop
