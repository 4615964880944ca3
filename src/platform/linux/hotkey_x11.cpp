#include "platform/linux/hotkey_x11_p.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <vector>

#include "platform/double_tap.h"
#include "platform/hotkey_registration.h"
#include "platform/linux/x11_connection_p.h"

namespace vemra::platform::linux_desktop {

namespace {

constexpr std::uint32_t kKeysymControlL = 0xffe3;
constexpr std::uint32_t kKeysymControlR = 0xffe4;
constexpr std::uint32_t kKeysymNumLock = 0xff7f;
constexpr std::uint32_t kKeysymAltL = 0xffe9;
constexpr std::uint32_t kKeysymSuperL = 0xffeb;
constexpr std::uint8_t kBadAccess = 10;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

class XcbHotkeyBackend : public HotkeyBackend {
 public:
  XcbHotkeyBackend(xcb_connection_t* conn, xcb_window_t root, PlatformEventSender events)
      : conn_(conn), root_(root), events_(std::move(events)), symbols_(xcb_key_symbols_alloc(conn)) {
    if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_input_id);
        ext && ext->present) {
      xinput_opcode_ = ext->major_opcode;
    }
    read_modifier_masks();
  }

  ~XcbHotkeyBackend() override {
    ungrab();
    deselect_raw_keys();
    if (symbols_) xcb_key_symbols_free(symbols_);
  }

  bool register_global_hotkey(std::string_view text, const HotkeySpec& spec) override {
    if (spec.kind == HotkeySpec::Kind::Combination) {
      unhook_keyboard();
      return grab(text, spec);
    }
    if (hook_installed_) {
      hook_enabled_ = true;
      return true;
    }
    detector_.reset();
    if (xinput_opcode_ == 0 || !select_raw_keys()) {
      std::cerr << "could not install double-Ctrl hotkey hook: the X server offers no XInput2 "
                   "raw key events"
                << std::endl;
      return false;
    }
    hook_installed_ = true;
    hook_enabled_ = true;
    return true;
  }

  void unregister_hotkey() override { ungrab(); }

  void unhook_keyboard() override {
    hook_enabled_ = false;
    if (hook_installed_) deselect_raw_keys();
    hook_installed_ = false;
    detector_.reset();
  }

  // `next` is the event after `ev` when one is already queued: the server repeats a held key
  // as a release and a press with one time stamp, and such a pair is no new press.
  void handle_event(xcb_generic_event_t* ev, const xcb_generic_event_t* next) {
    if (is_repeat_release(ev, next)) {
      skip_next_press_ = true;
      return;
    }
    const std::uint8_t type = ev->response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
      const auto* press = reinterpret_cast<xcb_key_press_event_t*>(ev);
      if (skip_next_press_) {
        skip_next_press_ = false;
        return;
      }
      if (!grabbed_.empty() && grabbed_.contains(press->detail) &&
          (press->state & kRelevantMods & ~ignored_mods()) == grab_mods_ &&
          !held_.contains(press->detail)) {
        held_.insert(press->detail);
        events_.send(PlatformEvent::Toggle);
      }
    } else if (type == XCB_KEY_RELEASE) {
      held_.erase(reinterpret_cast<xcb_key_release_event_t*>(ev)->detail);
    } else if (type == XCB_MAPPING_NOTIFY) {
      xcb_refresh_keyboard_mapping(symbols_, reinterpret_cast<xcb_mapping_notify_event_t*>(ev));
      read_modifier_masks();
    } else if (type == XCB_GE_GENERIC && xinput_opcode_ != 0) {
      const auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(ev);
      if (ge->extension != xinput_opcode_) return;
      if (ge->event_type != XCB_INPUT_RAW_KEY_PRESS && ge->event_type != XCB_INPUT_RAW_KEY_RELEASE) return;
      if (skip_next_press_ && ge->event_type == XCB_INPUT_RAW_KEY_PRESS) {
        skip_next_press_ = false;
        return;
      }
      if (!hook_enabled_) return;
      const auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(ev);
      const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols_, static_cast<xcb_keycode_t>(raw->detail), 0);
      const CtrlKey key = sym == kKeysymControlL ? CtrlKey::Left
                          : sym == kKeysymControlR ? CtrlKey::Right
                                                   : CtrlKey::Other;
      if (detector_.on_key(ge->event_type == XCB_INPUT_RAW_KEY_PRESS, key, raw->time)) {
        events_.send(PlatformEvent::Toggle);
      }
    }
  }

 private:
  bool is_repeat_release(const xcb_generic_event_t* ev, const xcb_generic_event_t* next) const {
    if (!next) return false;
    const std::uint8_t type = ev->response_type & 0x7f;
    const std::uint8_t next_type = next->response_type & 0x7f;
    if (type == XCB_KEY_RELEASE && next_type == XCB_KEY_PRESS) {
      const auto* r = reinterpret_cast<const xcb_key_release_event_t*>(ev);
      const auto* p = reinterpret_cast<const xcb_key_press_event_t*>(next);
      return r->detail == p->detail && r->time == p->time;
    }
    if (type == XCB_GE_GENERIC && next_type == XCB_GE_GENERIC && xinput_opcode_ != 0) {
      const auto* a = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
      const auto* b = reinterpret_cast<const xcb_ge_generic_event_t*>(next);
      if (a->extension != xinput_opcode_ || b->extension != xinput_opcode_) return false;
      if (a->event_type != XCB_INPUT_RAW_KEY_RELEASE || b->event_type != XCB_INPUT_RAW_KEY_PRESS) return false;
      const auto* r = reinterpret_cast<const xcb_input_raw_key_release_event_t*>(ev);
      const auto* p = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(next);
      return r->detail == p->detail && r->time == p->time;
    }
    return false;
  }

  static constexpr std::uint16_t kRelevantMods = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL |
                                                 XCB_MOD_MASK_1 | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 |
                                                 XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

  std::uint16_t ignored_mods() const { return static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_lock_mask_); }

  // The modifier bits that Num Lock, Alt and Super sit on in the current keymap.
  void read_modifier_masks() {
    num_lock_mask_ = XCB_MOD_MASK_2;
    alt_mask_ = XCB_MOD_MASK_1;
    super_mask_ = XCB_MOD_MASK_4;
    XcbReply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(conn_, xcb_get_modifier_mapping(conn_), nullptr));
    if (!map || !symbols_) return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int per = map->keycodes_per_modifier;
    auto mask_of = [&](std::uint32_t keysym) -> std::uint16_t {
      std::unique_ptr<xcb_keycode_t, FreeDeleter> wanted(xcb_key_symbols_get_keycode(symbols_, keysym));
      if (!wanted) return 0;
      for (int mod = 0; mod < 8; ++mod) {
        for (int i = 0; i < per; ++i) {
          const xcb_keycode_t code = codes[mod * per + i];
          if (code == 0) continue;
          for (const xcb_keycode_t* w = wanted.get(); *w != XCB_NO_SYMBOL; ++w) {
            if (*w == code) return static_cast<std::uint16_t>(1u << mod);
          }
        }
      }
      return 0;
    };
    if (auto m = mask_of(kKeysymNumLock)) num_lock_mask_ = m;
    if (auto m = mask_of(kKeysymAltL)) alt_mask_ = m;
    if (auto m = mask_of(kKeysymSuperL)) super_mask_ = m;
  }

  bool grab(std::string_view text, const HotkeySpec& spec) {
    const std::string prefix = "could not register global hotkey " + std::string(text) + ": ";
    const auto keysym = keysym_for_virtual_key(spec.key);
    std::vector<xcb_keycode_t> keycodes;
    if (keysym && symbols_) {
      std::unique_ptr<xcb_keycode_t, FreeDeleter> codes(xcb_key_symbols_get_keycode(symbols_, *keysym));
      for (const xcb_keycode_t* c = codes.get(); c && *c != XCB_NO_SYMBOL; ++c) keycodes.push_back(*c);
    }
    if (keycodes.empty()) {
      std::cerr << prefix << "the key is not on this keyboard" << std::endl;
      return false;
    }
    std::uint16_t mods = 0;
    if (spec.modifiers & kModAlt) mods |= alt_mask_;
    if (spec.modifiers & kModControl) mods |= XCB_MOD_MASK_CONTROL;
    if (spec.modifiers & kModShift) mods |= XCB_MOD_MASK_SHIFT;
    if (spec.modifiers & kModWin) mods |= super_mask_;

    // One grab per state of Caps Lock and Num Lock, or the hotkey would die with either on.
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, num_lock_mask_,
                                   static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_lock_mask_)};
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t code : keycodes) {
      for (std::uint16_t lock : locks) {
        cookies.push_back(xcb_grab_key_checked(conn_, 1, root_, static_cast<std::uint16_t>(mods | lock), code,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
      }
    }
    int error_code = 0;
    for (xcb_void_cookie_t cookie : cookies) {
      if (xcb_generic_error_t* err = xcb_request_check(conn_, cookie)) {
        if (error_code == 0) error_code = err->error_code;
        std::free(err);
      }
    }
    grabbed_ = std::set<xcb_keycode_t>(keycodes.begin(), keycodes.end());
    grab_mods_ = mods;
    if (error_code == 0) return true;
    ungrab();
    if (error_code == kBadAccess) {
      std::cerr << prefix << "already registered by another application (X error BadAccess)" << std::endl;
    } else {
      std::cerr << prefix << "X error " << error_code << std::endl;
    }
    return false;
  }

  void ungrab() {
    if (grabbed_.empty()) return;
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, num_lock_mask_,
                                   static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_lock_mask_)};
    for (xcb_keycode_t code : grabbed_) {
      for (std::uint16_t lock : locks) {
        xcb_ungrab_key(conn_, code, root_, static_cast<std::uint16_t>(grab_mods_ | lock));
      }
    }
    xcb_flush(conn_);
    grabbed_.clear();
    held_.clear();
  }

  bool select_raw_keys() { return select_raw(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE); }
  void deselect_raw_keys() {
    if (xinput_opcode_ != 0) select_raw(0);
  }

  bool select_raw(std::uint32_t mask) {
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(conn_, xcb_input_xi_query_version(conn_, 2, 2), nullptr));
    if (!version || version->major_version < 2) return false;
    struct {
      xcb_input_event_mask_t head;
      std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
    xcb_generic_error_t* err =
        xcb_request_check(conn_, xcb_input_xi_select_events_checked(conn_, root_, 1, &selection.head));
    if (err) {
      std::free(err);
      return false;
    }
    return true;
  }

  xcb_connection_t* conn_;
  xcb_window_t root_;
  PlatformEventSender events_;
  xcb_key_symbols_t* symbols_;
  std::uint8_t xinput_opcode_ = 0;
  std::uint16_t num_lock_mask_ = XCB_MOD_MASK_2;
  std::uint16_t alt_mask_ = XCB_MOD_MASK_1;
  std::uint16_t super_mask_ = XCB_MOD_MASK_4;
  std::set<xcb_keycode_t> grabbed_;
  std::uint16_t grab_mods_ = 0;
  std::set<xcb_keycode_t> held_;
  bool skip_next_press_ = false;
  bool hook_installed_ = false;
  bool hook_enabled_ = false;
  DoubleCtrlState detector_;
};

// Without X there is no hotkey; the thread still keeps its channels until shutdown.
void wait_without_display(Receiver<std::string>& hotkey_texts, Receiver<bool>& hotkey_pauses,
                          const PlatformStop& stop) {
  while (!stop.stopped()) {
    while (hotkey_texts.try_recv()) {
    }
    while (hotkey_pauses.try_recv()) {
    }
    if (stop.stop_event.wait_for(std::chrono::milliseconds(250))) return;
  }
}

}  // namespace

std::optional<std::uint32_t> keysym_for_virtual_key(std::uint32_t vk) {
  if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 'a';
  if (vk >= '0' && vk <= '9') return vk;
  if (vk >= 0x70 && vk <= 0x87) return 0xffbe + (vk - 0x70);  // F1 .. F24
  switch (vk) {
    case 0x08: return 0xff08;  // BackSpace
    case 0x09: return 0xff09;  // Tab
    case 0x0D: return 0xff0d;  // Return
    case 0x1B: return 0xff1b;  // Escape
    case 0x20: return 0x0020;  // space
    case 0x21: return 0xff55;  // Prior
    case 0x22: return 0xff56;  // Next
    case 0x23: return 0xff57;  // End
    case 0x24: return 0xff50;  // Home
    case 0x25: return 0xff51;  // Left
    case 0x26: return 0xff52;  // Up
    case 0x27: return 0xff53;  // Right
    case 0x28: return 0xff54;  // Down
    case 0x2D: return 0xff63;  // Insert
    case 0x2E: return 0xffff;  // Delete
    case 0xBA: return ';';
    case 0xBB: return '=';
    case 0xBC: return ',';
    case 0xBD: return '-';
    case 0xBE: return '.';
    case 0xBF: return '/';
    case 0xC0: return '`';
    case 0xDB: return '[';
    case 0xDC: return '\\';
    case 0xDD: return ']';
    case 0xDE: return '\'';
    default: return std::nullopt;
  }
}

void run_hotkey_thread(PlatformEventSender events, Receiver<std::string> hotkey_texts, Receiver<bool> hotkey_pauses,
                       std::string hotkey_text, PlatformStopShare stop) {
  int screen_number = 0;
  xcb_connection_t* conn = connect_to_x(&screen_number);
  if (xcb_connection_has_error(conn)) {
    xcb_disconnect(conn);
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::cerr << "global hotkey unavailable: no X11 display"
              << (wayland && *wayland ? " (Wayland session without X11)" : "") << std::endl;
    wait_without_display(hotkey_texts, hotkey_pauses, *stop);
    return;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  const xcb_window_t root = it.data->root;

  {
    XcbHotkeyBackend backend(conn, root, std::move(events));
    HotkeyRegistration registration(backend, std::move(hotkey_text), std::cerr);
    registration.start();
    xcb_flush(conn);
    while (!stop->stopped()) {
      // Before the keys that came meanwhile: a pause sent before them keeps them from the hotkey.
      while (auto pause = hotkey_pauses.try_recv()) registration.set_paused(*pause.item);
      while (auto text = hotkey_texts.try_recv()) registration.change_text(*text.item);
      std::vector<xcb_generic_event_t*> batch;
      while (xcb_generic_event_t* ev = xcb_poll_for_event(conn)) batch.push_back(ev);
      for (std::size_t i = 0; i < batch.size(); ++i) {
        backend.handle_event(batch[i], i + 1 < batch.size() ? batch[i + 1] : nullptr);
      }
      for (xcb_generic_event_t* ev : batch) std::free(ev);
      if (xcb_connection_has_error(conn)) {
        std::cerr << "global hotkey unavailable: the X display closed the connection" << std::endl;
        break;
      }
      xcb_flush(conn);
      pollfd fds[2] = {{xcb_get_file_descriptor(conn), POLLIN, 0}, {stop->stop_event.native_handle(), POLLIN, 0}};
      if (::poll(fds, 2, 250) > 0 && (fds[1].revents & POLLIN)) break;
    }
    if (!xcb_connection_has_error(conn)) registration.finish();
  }
  xcb_disconnect(conn);
  if (!stop->stopped()) wait_without_display(hotkey_texts, hotkey_pauses, *stop);
}

}  // namespace vemra::platform::linux_desktop
