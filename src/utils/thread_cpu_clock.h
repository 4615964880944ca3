// The CPU time the calling thread has used: what a thread's own work costs, whatever else the
// machine is busy with.
#pragma once

#include <chrono>

namespace vemra {

// Each thread has its own clock: compare only readings taken on the same thread.
struct ThreadCpuClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ThreadCpuClock>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept;
};

}  // namespace vemra
