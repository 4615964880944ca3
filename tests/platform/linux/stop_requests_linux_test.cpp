// Stop requests by signal, sent to this very process.
#include "platform/stop_requests.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "support/wait.h"

namespace vemra::platform {
namespace {

TEST(SignalStopRequests, TermAndIntReachTheRunOnTheWatchThreadThenTheOldHandlersReturn) {
  for (int sig : {SIGTERM, SIGINT}) {
    struct sigaction before {};
    ::sigaction(sig, nullptr, &before);
    std::atomic<int> calls{0};
    std::atomic<bool> on_main{true};
    const std::thread::id main = std::this_thread::get_id();
    {
      auto watch = StopRequestWatch::start([&] {
        on_main = std::this_thread::get_id() == main;
        ++calls;
      });
      ASSERT_TRUE(watch.ok()) << watch.error().chain();
      ASSERT_EQ(::kill(::getpid(), sig), 0);
      EXPECT_TRUE(test::wait_until([&] { return calls.load() == 1; })) << sig;
      EXPECT_FALSE(on_main.load()) << "called from the signal's thread";
      EXPECT_FALSE(StopRequestWatch::start([] {}).ok()) << "a second watch";
    }
    struct sigaction after {};
    ::sigaction(sig, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << sig;
  }
}

TEST(SignalStopRequestsDeathTest, ARequestThatDoesNotEndTheRunInTimeEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StopDeadline deadline(std::chrono::milliseconds(1));
        deadline.arm();
        for (;;) ::pause();
      },
      testing::ExitedWithCode(1), "could not stop within 0 s; ending now");
}

}  // namespace
}  // namespace vemra::platform
