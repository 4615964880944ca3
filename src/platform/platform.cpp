#include "platform/platform.h"

#include <utility>

namespace vemra::platform {

HotkeyThreadChannels start_hotkey_and_theme_threads(std::string hotkey_text, PlatformThreads& threads,
                                                    ThemeWatcherBody theme_watcher,
                                                    HotkeyThreadBody hotkey_thread) {
  auto [event_tx, event_rx] = make_channel<PlatformEvent>();
  auto [text_tx, text_rx] = make_channel<std::string>();
  auto [pause_tx, pause_rx] = make_channel<bool>();

  threads.spawn("vemra-theme", [body = std::move(theme_watcher), tx = event_tx, stop = threads.stop_share()] {
    if (body) body(tx, stop);
  });

  // The receivers are move-only; shared cells let them ride in a copyable thread body.
  auto texts = std::make_shared<Receiver<std::string>>(std::move(text_rx));
  auto pauses = std::make_shared<Receiver<bool>>(std::move(pause_rx));
  threads.spawn("vemra-hotkey", [body = std::move(hotkey_thread), tx = std::move(event_tx), texts, pauses,
                                 text = std::move(hotkey_text), stop = threads.stop_share()]() mutable {
    Receiver<std::string> rx = std::move(*texts);
    Receiver<bool> pause_rx = std::move(*pauses);
    PlatformEventSender sender = std::move(tx);
    if (body) body(std::move(sender), std::move(rx), std::move(pause_rx), std::move(text), stop);
  });

  return HotkeyThreadChannels{std::move(event_rx), std::move(text_tx), std::move(pause_tx)};
}

TrayThreadChannels start_tray_thread(TrayLabels labels, PlatformThreads& threads, TrayThreadBody tray_thread) {
  auto [event_tx, event_rx] = make_channel<PlatformEvent>();
  auto [label_tx, label_rx] = make_channel<TrayLabels>();
  auto cell = std::make_shared<TrayLabelsCell>(std::move(labels));
  auto label_cell = std::make_shared<Receiver<TrayLabels>>(std::move(label_rx));

  threads.spawn("vemra-tray", [body = std::move(tray_thread), tx = std::move(event_tx), label_cell, cell,
                               stop = threads.stop_share()]() mutable {
    Receiver<TrayLabels> rx = std::move(*label_cell);
    PlatformEventSender sender = std::move(tx);
    if (body) body(std::move(sender), std::move(rx), cell, stop);
  });

  return TrayThreadChannels{std::move(event_rx), std::move(label_tx)};
}

}  // namespace vemra::platform
