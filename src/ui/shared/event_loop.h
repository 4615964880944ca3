// Running work on the application's event loop from any thread, and timers on it. A closure
// posted here is handed over in a way the thread sanitizer sees: everything the posting thread
// wrote before the post is visible to the closure.
#pragma once

#include <functional>

namespace vemra::ui {

// Posts f to the event loop; false when there is no event loop to run it.
bool post_to_event_loop(std::function<void()> f);
// A single-shot timer on the event loop of the calling thread; false (nothing armed) when the
// thread runs none.
bool start_single_shot(int milliseconds, std::function<void()> f);

}  // namespace vemra::ui
