#include "platform/stop_requests.h"

#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include "support/wait.h"

namespace vemra::platform {
namespace {

TEST(StopDeadline, ExpiresOnlyOnceArmedAndNotWhenTheStopEndsFirst) {
  std::atomic<int> expired{0};
  {
    StopDeadline deadline(std::chrono::milliseconds(1), [&] { ++expired; });
    deadline.arm();
    deadline.arm();  // a second request does not restart or repeat it
    EXPECT_TRUE(test::wait_until([&] { return expired.load() == 1; }));
  }
  EXPECT_EQ(expired.load(), 1);
  {
    StopDeadline deadline(std::chrono::hours(1), [&] { ++expired; });
    deadline.arm();
  }
  {
    StopDeadline never_armed(std::chrono::milliseconds(0), [&] { ++expired; });
  }
  EXPECT_EQ(expired.load(), 1) << "a stop that ended in time, or never began, ends nothing";
}

}  // namespace
}  // namespace vemra::platform
