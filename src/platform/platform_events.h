// Platform events and their way to the user-interface event loop: producer threads send
// one-byte events on channels, two pumps merge the channels, and one dispatcher posts one task
// per event to the event loop through a callback the application installs (the toolkit stays
// out of this layer).
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <thread>

#include "utils/channel.h"

namespace vemra::platform {

enum class PlatformEvent : std::uint8_t {
  Toggle = 0,        // show the launcher when hidden, hide it when shown
  OpenSettings = 1,  // open the settings window
  ThemeChanged = 2,  // re-read the theme and re-apply it
  Exit = 3,          // quit
};

const char* platform_event_name(PlatformEvent event);

using PlatformEventSender = Sender<PlatformEvent>;
using PlatformEventReceiver = Receiver<PlatformEvent>;

// A one-shot task for the user-interface thread.
using UiTask = std::function<void()>;

// Posts a task to the user-interface event loop from any thread; tasks run later, in posting
// order. Answers false when no event loop exists, in which case the task is dropped. The desktop
// build installs one built on QMetaObject::invokeMethod with a queued connection.
using PostToUiLoop = std::function<bool(UiTask)>;

// Builds the task for one event, carrying fresh shares of the state the event handler works on
// (weak window handles, shared application state).
using PlatformEventTaskFactory = std::function<UiTask(PlatformEvent)>;

// Pump body: moves events from `source` into `merged` until `source` is disconnected, the send
// fails (the dispatcher is gone) or `stop` is requested; both ends are dropped on return.
void forward_platform_events(PlatformEventReceiver source, PlatformEventSender merged,
                             std::stop_token stop = {});

// Dispatcher body: one task per event, posted in arrival order, until `events` is disconnected
// or `stop` is requested. Without an event loop the task is dropped and the event is lost.
void dispatch_platform_events(PlatformEventReceiver events, PlatformEventTaskFactory make_task,
                              PostToUiLoop post, std::stop_token stop = {});

// The two pumps ("vemra-pump-tray", "vemra-pump-keys") and the dispatcher ("vemra-dispatch")
// as owned threads. They end by themselves once the producers are joined; the destructor also
// interrupts their receives and joins them, so none outlives its owner.
class PlatformEventRouting {
 public:
  PlatformEventRouting(PlatformEventReceiver tray_events, PlatformEventReceiver hotkey_events,
                       PlatformEventTaskFactory make_task, PostToUiLoop post);
  PlatformEventRouting(const PlatformEventRouting&) = delete;
  PlatformEventRouting& operator=(const PlatformEventRouting&) = delete;
  ~PlatformEventRouting();

  // Asks the three threads to stop and joins them. Idempotent.
  void stop_and_join();

 private:
  // Channel interrupters, not stop tokens: see ReceiveInterrupter.
  ReceiveInterrupter<PlatformEvent> stop_tray_;
  ReceiveInterrupter<PlatformEvent> stop_hotkey_;
  ReceiveInterrupter<PlatformEvent> stop_dispatch_;
  std::thread tray_pump_;
  std::thread hotkey_pump_;
  std::thread dispatcher_;
};

}  // namespace vemra::platform
