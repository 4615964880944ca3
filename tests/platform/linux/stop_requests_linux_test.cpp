// Stop requests by signal, sent to this very process.
#include "platform/stop_requests.h"

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "support/wait.h"

namespace vemra::platform {
namespace {

int g_argc = 1;
char g_program[] = "stop_requests_linux_test";
char* g_argv[] = {g_program, nullptr};

TEST(SignalStopRequests, TermAndIntReachTheRunOnItsEventLoopThenTheOldHandlersReturn) {
  QCoreApplication app(g_argc, g_argv);
  for (int sig : {SIGTERM, SIGINT}) {
    struct sigaction before {};
    ::sigaction(sig, nullptr, &before);
    std::atomic<int> calls{0};
    std::atomic<bool> on_main{false};
    const std::thread::id main = std::this_thread::get_id();
    {
      auto watch = StopRequestWatch::start([&] {
        on_main = std::this_thread::get_id() == main;
        ++calls;
      });
      ASSERT_TRUE(watch.ok()) << watch.error().chain();
      ASSERT_EQ(::kill(::getpid(), sig), 0);
      EXPECT_TRUE(test::wait_until([&] {
        QCoreApplication::processEvents();
        return calls.load() == 1;
      })) << sig;
      EXPECT_TRUE(on_main.load()) << "called from the event loop's thread";
      EXPECT_FALSE(StopRequestWatch::start([] {}).ok()) << "a second watch";
    }
    struct sigaction after {};
    ::sigaction(sig, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << sig;
  }
  // Requests are read by an event loop: a thread without the application's has none.
  auto elsewhere = std::async(std::launch::async, [] { return StopRequestWatch::start([] {}).ok(); });
  EXPECT_FALSE(elsewhere.get());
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
  // The watch's deadline counts from the signal even when the event loop never turns, and from
  // the run's own stop (the tray's Exit) likewise.
  for (const bool by_signal : {true, false}) {
    EXPECT_EXIT(
        {
          QCoreApplication app(g_argc, g_argv);
          auto watch = StopRequestWatch::start([] {}, std::chrono::milliseconds(1));
          if (!watch.ok()) ::_exit(3);
          if (by_signal) {
            ::kill(::getpid(), SIGTERM);
          } else {
            (*watch)->arm_deadline();
          }
          for (;;) ::pause();
        },
        testing::ExitedWithCode(1), "could not stop within 0 s; ending now")
        << (by_signal ? "signal" : "own stop");
  }
}

}  // namespace
}  // namespace vemra::platform
