// Names for the threads we start, visible in debuggers, `top -H` and /proc/<pid>/task/*/comm.
#pragma once

#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace vemra {

// The kernel keeps at most 15 bytes of a thread name; longer names are cut there (at a UTF-8
// character boundary) rather than rejected, so "vemra-background" shows as "vemra-backgroun".
std::string kernel_thread_name(std::string_view name);

// Names the calling thread. Failures are ignored: a name is a diagnostic aid only.
void set_current_thread_name(std::string_view name);

// The calling thread's name as the system reports it (empty when it cannot be read).
std::string current_thread_name();

// Names another thread that has started (for the starter's side of `start_named_thread`).
void set_thread_name(std::thread& thread, std::string_view name);

// Starts a thread that runs `body` (which may own move-only things) under `name`. The thread
// names itself before anything else, so the body never runs unnamed, and the starter names it
// too, so the name is in place when this returns.
template <class F>
std::thread start_named_thread(std::string name, F body) {
  std::thread thread([name, body = std::move(body)]() mutable {
    set_current_thread_name(name);
    body();
  });
  set_thread_name(thread, name);
  return thread;
}

}  // namespace vemra
