#include "utils/thread_name.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vemra {
namespace {

TEST(ThreadName, LongNamesAreCutAtACharacterBoundary) {
  struct Case { std::string name; std::string kernel; };
  const Case cases[] = {
      {"vemra-hotkey", "vemra-hotkey"},
      {"vemra-background", "vemra-backgroun"},
      {"ranking-history-writer", "ranking-history"},
      {"vemra-suchen-xä", "vemra-suchen-x"},  // the 15th byte starts "ä"
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(kernel_thread_name(c.name), c.kernel) << c.name;
}

#if !defined(_WIN32)
TEST(ThreadName, BodyRunsUnderItsNameFromItsFirstLine) {
  // Many short threads: a name set by the starter after the start loses this race often.
  constexpr int kThreads = 300;
  std::vector<std::string> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(start_named_thread("vemra-named", [&seen, i] { seen[i] = current_thread_name(); }));
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(seen[i], "vemra-named") << "thread " << i;
}
#endif

TEST(ThreadName, BodyMayOwnMoveOnlyThings) {
  auto owned = std::make_unique<int>(7);
  int got = 0;
  std::thread t = start_named_thread("vemra-owner", [p = std::move(owned), &got] { got = *p; });
  t.join();
  EXPECT_EQ(got, 7);
}

}  // namespace
}  // namespace vemra
