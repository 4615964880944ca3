// Names for the threads we start, visible in debuggers, `top -H` and /proc/<pid>/task/*/comm.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace vemra {

// The kernel keeps at most 15 bytes of a thread name; longer names are cut there (at a UTF-8
// character boundary) rather than rejected, so "vemra-background" shows as "vemra-backgroun".
std::string kernel_thread_name(std::string_view name);

// Names the calling thread. Failures are ignored: a name is a diagnostic aid only.
void set_current_thread_name(std::string_view name);

// The calling thread's name as the system reports it (empty when it cannot be read).
std::string current_thread_name();

// Starts a thread that names itself first and then runs `body`.
std::thread start_named_thread(std::string name, std::function<void()> body);

}  // namespace vemra
