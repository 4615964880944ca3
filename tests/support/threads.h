// The threads of this process as the kernel sees them (Linux: /proc). A test that must act
// while another thread is blocked waits for the kernel to report it asleep, not for a while.
// A thread that was joined can still be listed for a moment (the kernel wakes the joiner before
// it removes the task), so a test that checks a thread is gone waits for the count too.
#pragma once

#include <string_view>

#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "utils/thread_name.h"
#endif

#include "support/wait.h"

namespace vemra::test {

#if defined(__linux__)

inline int threads_named(std::string_view name) {
  const std::string listed = kernel_thread_name(name);
  int n = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line == listed) ++n;
  }
  return n;
}

using KernelThreadId = long;  // never 0
inline KernelThreadId kernel_thread_id() { return ::syscall(SYS_gettid); }

// Sleeping in the kernel: on a lock, a condition variable, poll or a read.
inline bool thread_sleeping(KernelThreadId id) {
  std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
  std::string text;
  std::getline(stat, text);
  const auto end_of_name = text.rfind(')');  // the name may hold spaces and parentheses
  return end_of_name != std::string::npos && text.size() > end_of_name + 2 && text[end_of_name + 2] == 'S';
}

#else

// Elsewhere the state is not read: the waits below return at once. The id is a placeholder,
// never 0 (0 stands for "not known yet" in the tests).
using KernelThreadId = long;
inline KernelThreadId kernel_thread_id() { return 1; }
inline bool thread_sleeping(KernelThreadId) { return true; }

#endif

// Waits (generously) until the thread sleeps, e.g. blocked in the call a test means to end.
inline bool wait_until_sleeping(KernelThreadId id) { return wait_until([id] { return thread_sleeping(id); }); }

}  // namespace vemra::test
