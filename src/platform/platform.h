// The platform interface: everything the rest of the program asks of the desktop (hotkey, tray,
// theme, window placement) goes through one stateless `Platform` object that the application
// run creates once and shares. No toolkit or windowing-system type appears here: windows are
// passed as an opaque `UiWindow`, and work for the user-interface thread goes through the
// `PostToUiLoop` callback (platform_events.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/platform_events.h"
#include "platform/platform_threads.h"
#include "utils/channel.h"

namespace vemra::platform {

// The toolkit's window object, opaque to this layer (a QWindow* in the desktop build; the
// desktop implementation casts it back). A null window is accepted by every operation.
struct UiWindow {
  void* toolkit_window = nullptr;

  explicit operator bool() const { return toolkit_window != nullptr; }
  friend bool operator==(const UiWindow&, const UiWindow&) = default;
};

// The two texts of the tray menu, already translated.
struct TrayLabels {
  std::string settings_label;
  std::string exit_label;

  friend bool operator==(const TrayLabels&, const TrayLabels&) = default;
};

// The labels shared by the tray thread (which replaces them when new ones arrive) and the menu
// code (which reads them each time the menu opens).
class TrayLabelsCell {
 public:
  explicit TrayLabelsCell(TrayLabels labels) : labels_(std::move(labels)) {}
  TrayLabels get() const {
    std::lock_guard lock(mutex_);
    return labels_;
  }
  void set(TrayLabels labels) {
    std::lock_guard lock(mutex_);
    labels_ = std::move(labels);
  }

 private:
  mutable std::mutex mutex_;
  TrayLabels labels_;
};

// What `spawn_hotkey_and_theme_threads` hands back: the events of the hotkey thread and the
// theme watcher, the sender of new hotkey texts (each one re-arms the hotkey), and the sender of
// pauses: true disarms the hotkey while a settings field records one, false arms it again.
struct HotkeyThreadChannels {
  PlatformEventReceiver events;
  Sender<std::string> hotkey_text_sender;
  Sender<bool> hotkey_pause_sender;
};

// What `spawn_tray_thread` hands back: the tray's events and the sender of new menu labels
// (shown from the next time the menu opens).
struct TrayThreadChannels {
  PlatformEventReceiver events;
  Sender<TrayLabels> tray_label_sender;
};

// Called without arguments each time the launcher window loses the keyboard focus.
using WindowEventCallback = std::function<void()>;

class Platform {
 public:
  virtual ~Platform() = default;

  // 0: starts the theme watcher, then the hotkey thread, both registered in `threads`.
  virtual HotkeyThreadChannels spawn_hotkey_and_theme_threads(std::string hotkey_text,
                                                              PlatformThreads& threads) const = 0;
  // 1: starts the tray thread, registered in `threads`.
  virtual TrayThreadChannels spawn_tray_thread(TrayLabels labels, PlatformThreads& threads) const = 0;
  // 2
  virtual bool system_uses_dark_theme() const = 0;
  // 3: 0xRRGGBB
  virtual std::uint32_t system_accent_color() const = 0;
  // 4
  virtual void center_window_on_monitor(UiWindow window, float logical_height) const = 0;
  // 5
  virtual void bring_window_to_front(UiWindow window) const = 0;
  // 6: a later call replaces (and destroys) the callback installed before.
  virtual void set_window_event_callback(UiWindow window, WindowEventCallback callback) const = 0;
  // 7
  virtual void disable_window_transitions(UiWindow window) const = 0;
};

using PlatformHandle = std::shared_ptr<const Platform>;

// The thread bodies an implementation supplies; the helpers below do the channel wiring and
// the registration order that every implementation shares.
using ThemeWatcherBody = std::function<void(PlatformEventSender events, PlatformStopShare stop)>;
using HotkeyThreadBody = std::function<void(PlatformEventSender events, Receiver<std::string> hotkey_texts,
                                            Receiver<bool> hotkey_pauses, std::string hotkey_text,
                                            PlatformStopShare stop)>;
using TrayThreadBody = std::function<void(PlatformEventSender events, Receiver<TrayLabels> labels,
                                          std::shared_ptr<TrayLabelsCell> cell, PlatformStopShare stop)>;

// Creates the event and hotkey-text channels, starts the theme watcher ("vemra-theme") and then
// the hotkey thread ("vemra-hotkey"), appending both to `threads` in that order.
HotkeyThreadChannels start_hotkey_and_theme_threads(std::string hotkey_text, PlatformThreads& threads,
                                                    ThemeWatcherBody theme_watcher,
                                                    HotkeyThreadBody hotkey_thread);

// Creates the event and label channels and the shared labels cell, and starts the tray thread
// ("vemra-tray"), appending it to `threads`.
TrayThreadChannels start_tray_thread(TrayLabels labels, PlatformThreads& threads, TrayThreadBody tray_thread);

}  // namespace vemra::platform
