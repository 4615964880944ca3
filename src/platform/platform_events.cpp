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

namespace {
// std::jthread that names itself; the body receives the jthread's stop token.
template <class F>
std::jthread start_named_jthread(const char* name, F body) {
  return std::jthread([name, body = std::move(body)](std::stop_token stop) mutable {
    set_current_thread_name(name);
    body(std::move(stop));
  });
}
}  // namespace

PlatformEventRouting::PlatformEventRouting(PlatformEventReceiver tray_events,
                                           PlatformEventReceiver hotkey_events,
                                           PlatformEventTaskFactory make_task, PostToUiLoop post) {
  auto [merged_tx, merged_rx] = make_channel<PlatformEvent>();
  dispatcher_ = start_named_jthread(
      "vemra-dispatch", [rx = std::move(merged_rx), make_task = std::move(make_task),
                         post = std::move(post)](std::stop_token stop) mutable {
        dispatch_platform_events(std::move(rx), std::move(make_task), std::move(post), std::move(stop));
      });
  tray_pump_ = start_named_jthread(
      "vemra-pump-tray", [rx = std::move(tray_events), tx = merged_tx](std::stop_token stop) mutable {
        forward_platform_events(std::move(rx), std::move(tx), std::move(stop));
      });
  hotkey_pump_ = start_named_jthread(
      "vemra-pump-keys", [rx = std::move(hotkey_events), tx = std::move(merged_tx)](std::stop_token stop) mutable {
        forward_platform_events(std::move(rx), std::move(tx), std::move(stop));
      });
}

PlatformEventRouting::~PlatformEventRouting() { stop_and_join(); }

void PlatformEventRouting::stop_and_join() {
  for (std::jthread* t : {&tray_pump_, &hotkey_pump_, &dispatcher_}) {
    t->request_stop();
    if (t->joinable()) t->join();
  }
}

}  // namespace vemra::platform
