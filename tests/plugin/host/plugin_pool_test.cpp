#include "plugin/host/plugin_pool_p.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/wait.h"
#include "utils/thread_name.h"

namespace vemra::plugin {
namespace {

TEST(PluginPoolTest, PoolThreadsStartOnDemandLeaveWhenIdleAndComeBack) {
  PluginQueryPool pool(3, std::chrono::milliseconds(20));
  EXPECT_EQ(pool.size(), 3u);
  EXPECT_EQ(pool.live_threads(), 0u);
  auto wait_live = [&](std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pool.live_threads() != n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pool.live_threads() == n;
  };
  // Three tasks that finish only when all three run at once, and names from distinct slots.
  for (int round = 0; round < 2; ++round) {
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0;
    std::set<std::string> names;
    std::vector<std::function<void()>> tasks;
    for (int i = 0; i < 3; ++i) {
      tasks.push_back([&] {
        std::unique_lock lock(mutex);
        names.insert(current_thread_name());
        ++arrived;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return arrived == 3; });
      });
    }
    pool.run_all(std::move(tasks));
    EXPECT_EQ(arrived, 3);
#if !defined(_WIN32)  // wine reports no thread descriptions
    EXPECT_EQ(names, (std::set<std::string>{"vemra-plugin-0", "vemra-plugin-1", "vemra-plugin-2"})) << round;
#endif
    // Idle threads leave; the next round starts them again.
    ASSERT_TRUE(wait_live(0)) << round;
  }
  // More tasks than threads all run.
  std::atomic<int> ran{0};
  std::vector<std::function<void()>> many(10, [&] { ++ran; });
  pool.run_all(std::move(many));
  EXPECT_EQ(ran.load(), 10);
}

TEST(PluginPoolTest, PoolSizeFollowsTheProcessorCount) {
  struct Case {
    unsigned reported;
    std::size_t threads;
  };
  for (const Case& c : std::vector<Case>{{0, 4}, {1, 1}, {2, 2}, {8, 8}, {32, 8}}) {
    EXPECT_EQ(plugin_query_pool_size(c.reported), c.threads) << c.reported;
  }
  EXPECT_EQ(plugin_query_thread_name(0), "vemra-plugin-0");
  EXPECT_EQ(plugin_query_thread_name(11), "vemra-plugin-11");
}


// A plugin whose call is still in the pool: a root query is refused at once, another call may
// wait beside it, a third is refused; refusals start no thread.
TEST(PluginPoolTest, APluginWithACallInThePoolGetsNoMoreThanOneBeside) {
  PluginQueryPool pool(2, std::chrono::milliseconds(20));
  const int owner = 0;
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> began{0};
  auto held = [&] {
    ++began;
    std::unique_lock lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
  };
  std::thread first([&] {
    std::vector<PoolCall> calls;
    calls.push_back(PoolCall{&owner, PoolCall::Admission::BesideOne, held});
    pool.run_until(std::move(calls), std::chrono::steady_clock::time_point::max());
  });
  ASSERT_TRUE(vemra::test::wait_until([&] { return began.load() == 1; }));
  const std::size_t threads = pool.live_threads();

  struct Case {
    PoolCall::Admission admission;
    CallFate fate;
  };
  for (const Case& c : std::vector<Case>{{PoolCall::Admission::IfIdle, CallFate::Refused},
                                         {PoolCall::Admission::BesideOne, CallFate::Finished}}) {
    std::vector<PoolCall> calls;
    calls.push_back(PoolCall{&owner, c.admission, [] {}});
    EXPECT_EQ(pool.run_until(std::move(calls), std::chrono::steady_clock::time_point::max()).front(), c.fate);
  }
  // One waits beside the held call; the next is refused.
  std::thread second([&] {
    std::vector<PoolCall> calls;
    calls.push_back(PoolCall{&owner, PoolCall::Admission::BesideOne, held});
    pool.run_until(std::move(calls), std::chrono::steady_clock::time_point::max());
  });
  ASSERT_TRUE(vemra::test::wait_until([&] { return began.load() == 2; }));
  std::vector<PoolCall> third;
  third.push_back(PoolCall{&owner, PoolCall::Admission::BesideOne, [] {}});
  EXPECT_EQ(pool.run_until(std::move(third), std::chrono::steady_clock::time_point::max()).front(), CallFate::Refused);
  EXPECT_LE(pool.live_threads(), threads + 1);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  first.join();
  second.join();
}

}  // namespace
}  // namespace vemra::plugin
