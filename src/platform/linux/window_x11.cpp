#include "platform/linux/window_x11.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "platform/linux/x11_connection_p.h"

namespace vemra::platform::linux_desktop {

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// A connection of our own per call (the waits select events on it), or the kept one for plain
// reads: these run on background jobs as well as on the UI thread.
class Display {
 public:
  Display() : x_(open_x_connection()) {}
  explicit Display(std::shared_ptr<XConnection> x) : x_(std::move(x)) {}

  bool ok() const { return x_ != nullptr; }
  xcb_connection_t* conn() const { return x_->conn; }
  xcb_window_t root() const { return x_->root; }

  xcb_atom_t atom(const char* name) const {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        conn(), xcb_intern_atom(conn(), 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  // The 32-bit values of a property (CARDINAL, WINDOW, ATOM lists); none when absent.
  std::optional<std::vector<std::uint32_t>> cardinals(xcb_window_t w, xcb_atom_t prop) const {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        conn(), xcb_get_property(conn(), 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr));
    if (!r || r->format != 32 || r->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    return std::vector<std::uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
  }

  // The bytes of an 8-bit property (texts, or NUL-separated lists as WM_CLASS).
  std::optional<std::string> bytes(xcb_window_t w, xcb_atom_t prop) const {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        conn(), xcb_get_property(conn(), 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr));
    if (!r || r->format != 8 || r->type == XCB_ATOM_NONE) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
  }

  std::optional<std::string> text(xcb_window_t w, xcb_atom_t prop) const {
    auto s = bytes(w, prop);
    // Cut at the first NUL, as a C string would be.
    if (s) {
      if (const auto nul = s->find('\0'); nul != std::string::npos) s->resize(nul);
    }
    return s;
  }

  // A 32-bit property of up to `max_values` values (icons are large); none when absent.
  Reply<xcb_get_property_reply_t> long_property(xcb_window_t w, xcb_atom_t prop, std::uint32_t max_values) const {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        conn(), xcb_get_property(conn(), 0, w, prop, XCB_ATOM_CARDINAL, 0, max_values), nullptr));
    if (!r || r->format != 32 || r->type == XCB_ATOM_NONE) return nullptr;
    return r;
  }

 private:
  std::shared_ptr<XConnection> x_;
};

bool contains(const std::optional<std::vector<std::uint32_t>>& list, xcb_atom_t atom) {
  return list && std::find(list->begin(), list->end(), atom) != list->end();
}

std::optional<std::string> process_image(std::uint32_t pid) {
  std::error_code ec;
  const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec) return std::nullopt;
  return target.string();
}

std::optional<std::uint64_t> read_active(const Display& d, xcb_atom_t active_atom) {
  const auto v = d.cardinals(d.root(), active_atom);
  if (!v || v->empty() || (*v)[0] == 0) return std::nullopt;
  return (*v)[0];
}

}  // namespace

std::vector<WindowFacts> managed_window_facts() {
  std::vector<WindowFacts> out;
  Display d(kept_x_connection());
  if (!d.ok()) return out;
  auto clients = d.cardinals(d.root(), d.atom("_NET_CLIENT_LIST_STACKING"));
  if (!clients) clients = d.cardinals(d.root(), d.atom("_NET_CLIENT_LIST"));
  if (!clients) return out;
  const xcb_atom_t net_wm_name = d.atom("_NET_WM_NAME");
  const xcb_atom_t net_wm_pid = d.atom("_NET_WM_PID");
  const xcb_atom_t wm_type = d.atom("_NET_WM_WINDOW_TYPE");
  const xcb_atom_t type_normal = d.atom("_NET_WM_WINDOW_TYPE_NORMAL");
  const xcb_atom_t type_desktop = d.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
  const xcb_atom_t type_dock = d.atom("_NET_WM_WINDOW_TYPE_DOCK");
  const xcb_atom_t wm_state = d.atom("_NET_WM_STATE");
  const xcb_atom_t skip_taskbar = d.atom("_NET_WM_STATE_SKIP_TASKBAR");
  const xcb_atom_t hidden = d.atom("_NET_WM_STATE_HIDDEN");
  const xcb_atom_t wm_desktop = d.atom("_NET_WM_DESKTOP");
  const auto current_desktop = d.cardinals(d.root(), d.atom("_NET_CURRENT_DESKTOP"));

  // The stacking list runs bottom to top; the search wants the front-most first.
  for (auto it = clients->rbegin(); it != clients->rend(); ++it) {
    const xcb_window_t w = *it;
    WindowFacts f;
    f.window = w;
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(d.conn(), xcb_get_window_attributes(d.conn(), w), nullptr));
    if (!attrs) {
      f.exists = false;
      out.push_back(std::move(f));
      continue;
    }
    const auto state = d.cardinals(w, wm_state);
    // Minimised windows are unmapped by the window manager but still count as open.
    f.visible = attrs->map_state == XCB_MAP_STATE_VIEWABLE || contains(state, hidden);
    const auto types = d.cardinals(w, wm_type);
    f.desktop_or_shell = contains(types, type_desktop) || contains(types, type_dock);
    f.tool_window = (types && !types->empty() && !contains(types, type_normal)) || contains(state, skip_taskbar);
    if (const auto desk = d.cardinals(w, wm_desktop); desk && !desk->empty() && current_desktop &&
                                                       !current_desktop->empty()) {
      f.cloaked = (*desk)[0] != 0xFFFFFFFFu && (*desk)[0] != (*current_desktop)[0];
    }
    auto title = d.text(w, net_wm_name);
    if (!title || title->empty()) title = d.text(w, XCB_ATOM_WM_NAME);
    f.title = title.value_or("");
    if (const auto pid = d.cardinals(w, net_wm_pid); pid && !pid->empty()) f.process_id = (*pid)[0];
    if (f.process_id != 0) f.exe_path = process_image(f.process_id);
    out.push_back(std::move(f));
  }
  return out;
}

std::vector<OpenWindowEntry> list_open_windows_x11() {
  auto entries = collect_open_windows(managed_window_facts(), static_cast<std::uint32_t>(::getpid()));
  for (OpenWindowEntry& e : entries) e.icon_source = window_icon_source(e.window, e.process_id);
  return entries;
}

namespace {

constexpr std::string_view kWindowIconScheme = "x11-window:";
// 4 MiB of pixels: every size up to 512 x 512 that programs offer, and then some.
constexpr std::uint32_t kMaxIconValues = 1u << 20;
constexpr std::uint32_t kMaxIconSide = 1024;

}  // namespace

std::string window_icon_source(std::uint64_t window, std::uint32_t process_id) {
  return std::string(kWindowIconScheme) + std::to_string(window) + ":" + std::to_string(process_id);
}

std::optional<std::uint64_t> window_of_icon_source(std::string_view source) {
  if (!source.starts_with(kWindowIconScheme)) return std::nullopt;
  source.remove_prefix(kWindowIconScheme.size());
  std::uint64_t window = 0;
  const auto [end, ec] = std::from_chars(source.data(), source.data() + source.size(), window);
  if (ec != std::errc() || end == source.data() || window == 0 || window > 0xFFFFFFFFu) return std::nullopt;
  return window;
}

std::vector<WindowIcon> window_icons(std::uint64_t window) {
  std::vector<WindowIcon> icons;
  Display d(kept_x_connection());
  if (!d.ok()) return icons;
  const auto reply = d.long_property(static_cast<xcb_window_t>(window), d.atom("_NET_WM_ICON"), kMaxIconValues);
  if (!reply) return icons;
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  const std::size_t n = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
  // Width, height, then the pixels, for each size; a size cut short ends the list.
  for (std::size_t i = 0; i + 2 <= n;) {
    const std::uint32_t w = v[i], h = v[i + 1];
    if (w == 0 || h == 0 || w > kMaxIconSide || h > kMaxIconSide) break;
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    if (pixels > n - i - 2) break;
    icons.push_back({w, h, std::vector<std::uint32_t>(v + i + 2, v + i + 2 + pixels)});
    i += 2 + pixels;
  }
  return icons;
}

WindowApplication window_application(std::uint64_t window) {
  WindowApplication app;
  Display d(kept_x_connection());
  if (!d.ok()) return app;
  const auto w = static_cast<xcb_window_t>(window);
  if (const auto wm_class = d.bytes(w, XCB_ATOM_WM_CLASS)) {
    // "instance\0class\0"
    const std::string_view all(*wm_class);
    const auto nul = all.find('\0');
    app.instance = std::string(all.substr(0, nul));
    if (nul != std::string_view::npos) {
      const std::string_view rest = all.substr(nul + 1);
      app.class_name = std::string(rest.substr(0, rest.find('\0')));
    }
  }
  if (const auto pid = d.cardinals(w, d.atom("_NET_WM_PID")); pid && !pid->empty() && (*pid)[0] != 0)
    app.exe_path = process_image((*pid)[0]);
  return app;
}

std::optional<std::uint64_t> active_window_id() {
  Display d(kept_x_connection());
  if (!d.ok()) return std::nullopt;
  return read_active(d, d.atom("_NET_ACTIVE_WINDOW"));
}

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the next event on the connection until the deadline; false at the deadline or when
// the connection broke. Events read along with replies are queued by xcb, so look there first.
bool wait_for_event(const Display& d, Clock::time_point deadline, xcb_atom_t property, bool& changed) {
  while (xcb_generic_event_t* ev = xcb_poll_for_event(d.conn())) {
    if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
        reinterpret_cast<xcb_property_notify_event_t*>(ev)->atom == property)
      changed = true;
    std::free(ev);
  }
  if (changed) return true;
  if (xcb_connection_has_error(d.conn())) return false;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  pollfd p{xcb_get_file_descriptor(d.conn()), POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) >= 0 || errno == EINTR;
}

// Reads the active window each time the root's _NET_ACTIVE_WINDOW changes, until it is `window`.
bool await_active(const Display& d, xcb_atom_t active, std::uint64_t window, Clock::time_point deadline) {
  while (true) {
    if (read_active(d, active) == window) return true;
    bool changed = false;
    while (!changed) {
      if (!wait_for_event(d, deadline, active, changed)) return read_active(d, active) == window;
    }
  }
}

// Root property changes reach this connection from here on.
void watch_root_properties(const Display& d) {
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(d.conn(), d.root(), XCB_CW_EVENT_MASK, &mask);
}

}  // namespace

bool wait_for_active_window(std::uint64_t window, std::chrono::milliseconds timeout) {
  // A look without waiting needs no events: the kept connection answers it.
  if (timeout <= std::chrono::milliseconds(0)) {
    Display kept(kept_x_connection());
    return kept.ok() && read_active(kept, kept.atom("_NET_ACTIVE_WINDOW")) == window;
  }
  Display d;
  if (!d.ok()) return false;
  watch_root_properties(d);
  return await_active(d, d.atom("_NET_ACTIVE_WINDOW"), window, Clock::now() + timeout);
}

bool activate_window(std::uint64_t window, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  Display d;
  if (!d.ok()) return false;
  watch_root_properties(d);
  const xcb_atom_t active = d.atom("_NET_ACTIVE_WINDOW");
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = static_cast<xcb_window_t>(window);
  ev.type = active;
  ev.data.data32[0] = 2;  // on the user's behalf (a pager), which window managers honour
  ev.data.data32[1] = XCB_CURRENT_TIME;
  // Checked, so that the server has handled the request before this connection may close: a
  // request still unread when a client hangs up is dropped with the client.
  const auto cookie = xcb_send_event_checked(
      d.conn(), 0, d.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
      reinterpret_cast<const char*>(&ev));
  if (Reply<xcb_generic_error_t> error(xcb_request_check(d.conn(), cookie)); error) return false;
  return await_active(d, active, window, deadline);
}

}  // namespace vemra::platform::linux_desktop
