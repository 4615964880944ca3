#include "utils/guarded.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vemra {
namespace {

template <GuardLock kLock>
void check_poisoning() {
  Guarded<std::string, kLock> cell("a");
  EXPECT_TRUE(cell.set("b"));
  EXPECT_EQ(cell.get(), "b");
  // A holder that fails keeps the value it had and locks everybody out after it.
  EXPECT_FALSE(cell.with([](std::string& v) {
    v += "c";
    throw std::runtime_error("holder failed");
  }));
  EXPECT_TRUE(cell.poisoned());
  EXPECT_EQ(cell.get(), std::nullopt);
  EXPECT_FALSE(cell.set("d"));
  bool ran = false;
  EXPECT_FALSE(cell.with([&](std::string&) { ran = true; }));
  EXPECT_FALSE(cell.try_with([&](std::string&) { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(Guarded, AFailedHolderPoisonsTheValueForEveryLaterCaller) {
  check_poisoning<GuardLock::Plain>();
  check_poisoning<GuardLock::ReaderWriter>();
  Guarded<int> marked(1);
  marked.poison();
  EXPECT_EQ(marked.get(), std::nullopt);
}

TEST(Guarded, TryWithPassesOverAValueHeldByAnotherThread) {
  Guarded<int> cell(1);
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    cell.with([&](int&) {
      holding = true;
      while (!release) std::this_thread::yield();
    });
  });
  while (!holding) std::this_thread::yield();
  bool ran = false;
  EXPECT_FALSE(cell.try_with([&](int&) { ran = true; }));
  release = true;
  holder.join();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(cell.try_with([&](int& v) { v = 2; }));
  EXPECT_EQ(cell.get(), 2);
  EXPECT_FALSE(cell.poisoned());
}

TEST(Guarded, ConcurrentUpdatesAreNotLost) {
  Guarded<int, GuardLock::ReaderWriter> counter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        counter.with([](int& v) { ++v; });
        (void)counter.get();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter.get(), 4000);
}

// A lock's first use by several threads at once is where a lazily set-up lock can lose an update.
TEST(Guarded, FirstUseByManyThreadsAtOnceLosesNoUpdate) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 200; ++round) {
    Guarded<int, GuardLock::ReaderWriter> counter(0);
    std::atomic<int> ready = 0;
    std::atomic<bool> go = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        ++ready;
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 10; ++i) {
          counter.with([](int& v) { ++v; });
          (void)counter.get();
        }
      });
    }
    while (ready < kThreads) std::this_thread::yield();
    go = true;
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(counter.get(), kThreads * 10) << "round " << round;
  }
}

}  // namespace
}  // namespace vemra
