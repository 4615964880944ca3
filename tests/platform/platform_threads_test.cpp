#include "platform/platform_threads.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "utils/thread_name.h"

namespace vemra::platform {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<PlatformThreads> make_threads() {
  auto created = PlatformThreads::create();
  EXPECT_TRUE(created.ok());
  return std::move(created).value();
}

// A long-lived thread the way the platform layer writes them: check the flag at the top of the
// loop, wait on the stop event beside the thread's own work.
void wait_for_stop(const PlatformStopShare& stop) {
  while (!stop->stopped()) stop->stop_event.wait_for(10s);
}

TEST(PlatformThreads, StopWakesEveryThreadAndJoinsThemInStartOrder) {
  auto threads = make_threads();
  std::mutex mutex;
  std::vector<int> ended;
  for (int i = 0; i < 3; ++i) {
    threads->spawn("vemra-test", [i, &mutex, &ended, stop = threads->stop_share()] {
      wait_for_stop(stop);
      std::lock_guard lock(mutex);
      ended.push_back(i);
    });
  }
  EXPECT_EQ(threads->registered_count(), 3u);
  EXPECT_FALSE(threads->stopped());

  threads->stop();
  EXPECT_TRUE(threads->stopped());
  EXPECT_TRUE(threads->stop_share()->stop_event.is_signalled());
  EXPECT_EQ(threads->registered_count(), 0u);
  EXPECT_EQ(ended.size(), 3u);  // all joined before stop() returned
}

TEST(PlatformThreads, SecondStopFindsEmptyListAndStaysSignalled) {
  auto threads = make_threads();
  threads->spawn("vemra-test", [stop = threads->stop_share()] { wait_for_stop(stop); });
  stop_platform_threads(*threads);
  testing::internal::CaptureStderr();
  stop_platform_threads(*threads);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(threads->stopped());
  EXPECT_TRUE(threads->stop_share()->stop_event.wait_for(0ms));
}

TEST(PlatformThreads, ThreadStartedAfterStopSeesTheEventAtOnce) {
  auto threads = make_threads();
  threads->stop();
  // Manual reset: a late waiter wakes as well.
  bool woke = false;
  threads->spawn("vemra-late", [&woke, stop = threads->stop_share()] { woke = stop->stop_event.wait_for(10s); });
  threads->stop();
  EXPECT_TRUE(woke);
}

TEST(PlatformThreads, FailedThreadIsReportedAndTheOthersAreStillJoined) {
  auto threads = make_threads();
  std::atomic<int> finished{0};
  threads->spawn("vemra-ok", [&finished, stop = threads->stop_share()] { wait_for_stop(stop); ++finished; });
  threads->spawn("vemra-bad", [] { throw std::runtime_error("listener failed"); });
  threads->spawn("vemra-bad", [] { throw 42; });
  threads->spawn("vemra-ok", [&finished, stop = threads->stop_share()] { wait_for_stop(stop); ++finished; });

  testing::internal::CaptureStderr();
  threads->stop();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "platform listener panicked during shutdown\nplatform listener panicked during shutdown\n");
  EXPECT_EQ(finished.load(), 2);
}

TEST(PlatformThreads, ThreadThatEndedEarlyIsJoinedWithoutWaiting) {
  auto threads = make_threads();
  std::atomic<bool> done{false};
  threads->spawn("vemra-tray", [&done] { done = true; });  // as after "Exit" from the tray menu
  while (!done) std::this_thread::sleep_for(1ms);
  threads->stop();
  EXPECT_EQ(threads->registered_count(), 0u);
}

TEST(PlatformThreads, ThreadsCarryTheirNames) {
  auto threads = make_threads();
  std::string seen;
  threads->spawn("vemra-hotkey", [&seen] { seen = current_thread_name(); });
  threads->stop();
#if !defined(_WIN32)
  EXPECT_EQ(seen, "vemra-hotkey");
#endif
}

TEST(PlatformThreads, DestroyingTheRecordStopsAndJoins) {
  std::atomic<bool> ended{false};
  {
    auto threads = make_threads();
    threads->spawn("vemra-test", [&ended, stop = threads->stop_share()] {
      wait_for_stop(stop);
      ended = true;
    });
  }
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace vemra::platform
