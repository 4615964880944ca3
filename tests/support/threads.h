// The threads of this process by name, as /proc lists them. A thread that was joined can still be
// listed for a moment (the kernel wakes the joiner before it removes the task), so a test that
// checks a thread is gone waits for the count instead of reading it once.
#pragma once

#if defined(__linux__)

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "utils/thread_name.h"

namespace vemra::test {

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

}  // namespace vemra::test

#endif
