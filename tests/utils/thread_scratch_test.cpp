// A thread's scratch object is its own and goes when the thread ends, also when the thread ran
// beside others that used theirs (threads ending in any order).
#include "utils/thread_scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vemra {
namespace {

std::atomic<int> alive{0};

struct Counted {
  Counted() { ++alive; }
  ~Counted() { --alive; }
  std::vector<std::string> words;
};

struct OtherTag {};

TEST(ThreadScratchTest, EachThreadHasItsOwnAndItGoesWithTheThread) {
  std::vector<std::thread> threads;
  std::atomic<int> distinct{0};
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([t, &distinct] {
      Counted& mine = thread_scratch<Counted>();
      EXPECT_TRUE(mine.words.empty());
      mine.words.assign(100, std::string(64, static_cast<char>('a' + t)));
      if (&thread_scratch<Counted>() == &mine && &thread_scratch<Counted, OtherTag>() != &mine) ++distinct;
      EXPECT_EQ(thread_scratch<Counted>().words.front()[0], 'a' + t);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(distinct.load(), 16);
  // Each thread made two (the plain and the tagged one); all went when their threads ended.
  EXPECT_EQ(alive.load(), 0);
}

}  // namespace
}  // namespace vemra
