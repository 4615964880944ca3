#include "platform/platform_events.h"

#include <utility>

#include "utils/thread_name.h"

namespace vemra::platform {

const char* platform_event_name(PlatformEvent event) {
  switch (event) {
    case PlatformEvent::Toggle: return "Toggle";
    case PlatformEvent::OpenSettings: return "OpenSettings";
    case PlatformEvent::ThemeChanged: return "ThemeChanged";
    case PlatformEvent::Exit: return "Exit";
  }
  return "Unknown";
}

void forward_platform_events(PlatformEventReceiver source, PlatformEventSender merged,
                             std::stop_token stop) {
  for (;;) {
    auto r = source.recv(stop);
    if (!r) return;
    if (!merged.send(*r.item)) return;
  }
}

void dispatch_platform_events(PlatformEventReceiver events, PlatformEventTaskFactory make_task,
                              PostToUiLoop post, std::stop_token stop) {
  for (;;) {
    auto r = events.recv(stop);
    if (!r) return;
    UiTask task = make_task ? make_task(*r.item) : UiTask{};
    if (!task || !post) continue;
    // The answer is deliberately ignored: without an event loop the event is simply lost.
    (void)post(std::move(task));
  }
}

PlatformEventRouting::PlatformEventRouting(PlatformEventReceiver tray_events,
                                           PlatformEventReceiver hotkey_events,
                                           PlatformEventTaskFactory make_task, PostToUiLoop post)
    : stop_tray_(tray_events.interrupter()), stop_hotkey_(hotkey_events.interrupter()) {
  auto [merged_tx, merged_rx] = make_channel<PlatformEvent>();
  stop_dispatch_ = merged_rx.interrupter();
  dispatcher_ = start_named_thread("vemra-dispatch", [rx = std::move(merged_rx), make_task = std::move(make_task),
                                              post = std::move(post)]() mutable {
    dispatch_platform_events(std::move(rx), std::move(make_task), std::move(post));
  });
  tray_pump_ = start_named_thread("vemra-pump-tray", [rx = std::move(tray_events), tx = merged_tx]() mutable {
    forward_platform_events(std::move(rx), std::move(tx));
  });
  hotkey_pump_ =
      start_named_thread("vemra-pump-keys", [rx = std::move(hotkey_events), tx = std::move(merged_tx)]() mutable {
        forward_platform_events(std::move(rx), std::move(tx));
      });
}

PlatformEventRouting::~PlatformEventRouting() { stop_and_join(); }

void PlatformEventRouting::stop_and_join() {
  // All three are woken before the first join.
  for (const ReceiveInterrupter<PlatformEvent>* stop : {&stop_tray_, &stop_hotkey_, &stop_dispatch_}) {
    stop->interrupt();
  }
  for (std::thread* t : {&tray_pump_, &hotkey_pump_, &dispatcher_}) {
    if (t->joinable()) t->join();
  }
}

}  // namespace vemra::platform
