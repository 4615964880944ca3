#include "core/engine/search_threads_p.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "support/wait.h"

namespace vemra::engine {
namespace {

// One run as a search makes it: the shares take items from a common supply, a few at a time.
// Checks that every item is taken exactly once, that each share ran once on a thread of its own
// (the caller's for slot 0) and that the run returned only after every share had returned.
void run_and_check(std::size_t threads, std::size_t items) {
  std::atomic<std::size_t> next{0};
  std::vector<std::atomic<int>> taken(items);
  std::mutex mutex;
  std::vector<std::pair<std::size_t, std::thread::id>> shares;
  std::atomic<std::size_t> finished{0};
  const std::function<void(std::size_t)> share = [&](std::size_t slot) {
    {
      std::lock_guard lock(mutex);
      shares.emplace_back(slot, std::this_thread::get_id());
    }
    for (std::size_t begin = next.fetch_add(7); begin < items; begin = next.fetch_add(7)) {
      for (std::size_t i = begin; i < std::min(items, begin + 7); ++i) taken[i].fetch_add(1);
    }
    finished.fetch_add(1);
  };
  const std::size_t ran = run_search_shares(threads, share);
  ASSERT_GE(ran, 1u);
  ASSERT_LE(ran, std::min(threads, kSearchThreadsMost));
  EXPECT_EQ(finished.load(), ran);
  for (std::size_t i = 0; i < items; ++i) ASSERT_EQ(taken[i].load(), 1) << "item " << i;
  std::set<std::size_t> slots;
  std::set<std::thread::id> ids;
  for (const auto& [slot, id] : shares) {
    EXPECT_LT(slot, ran);
    slots.insert(slot);
    ids.insert(id);
    if (slot == 0) {
      EXPECT_EQ(id, std::this_thread::get_id());
    }
  }
  EXPECT_EQ(slots.size(), shares.size());
  EXPECT_EQ(ids.size(), shares.size());
  EXPECT_EQ(shares.size(), ran);
}

TEST(SearchThreads, EveryItemIsTakenOnceAndTheRunWaitsForEveryShareBegun) {
  struct Case {
    std::size_t threads;
    std::size_t items;
  };
  const Case cases[] = {{1, 100}, {2, 5000}, {3, 1}, {8, 20000}, {kSearchThreadsMost + 5, 3000}, {4, 0}};
  for (const Case& c : cases) {
    for (int run = 0; run < 200; ++run) {
      SCOPED_TRACE(testing::Message() << "threads " << c.threads << " items " << c.items << " run " << run);
      run_and_check(c.threads, c.items);
      if (HasFatalFailure()) return;
    }
  }
}

// More searches at once than runs can be posted for helpers: those without a posting run alone,
// and every run still answers whole.
TEST(SearchThreads, SearchesRunningAtOnceEachAnswerWhole) {
  std::vector<std::thread> searches;
  for (int s = 0; s < 7; ++s) {
    searches.emplace_back([s] {
      for (int run = 0; run < 150; ++run) run_and_check(2 + static_cast<std::size_t>(s + run) % 7, 4000);
    });
  }
  for (auto& t : searches) t.join();
}

// Helpers start on demand and end when idle, so an idle program keeps none; the next search
// starts them again.
TEST(SearchThreads, HelpersEndWhenIdleAndStartAgain) {
  wake_search_helpers(3);
  EXPECT_GE(search_helpers_alive(), 3u);
  EXPECT_LE(search_helpers_alive(), kSearchThreadsMost - 1);
  EXPECT_TRUE(test::wait_until([] { return search_helpers_alive() == 0; }, std::chrono::seconds(60)));
  run_and_check(4, 10000);
  EXPECT_GE(search_helpers_alive(), 3u);
}

// A helper held up in its share (as on a machine whose cores are all busy) makes the search wait
// longer than it worked itself: later searches use half the threads. The helper's share is made
// to outlast the caller's by far, whenever the helper starts.
TEST(SearchThreads, AWaitForAHeldUpHelperHalvesTheThreadsOfLaterSearches) {
  const std::size_t before = search_threads_usable();
  std::atomic<bool> helper_started{false};
  const auto begun = std::chrono::steady_clock::now();
  const std::function<void(std::size_t)> share = [&](std::size_t slot) {
    if (slot == 0) {
      test::wait_until([&] { return helper_started.load(); }, std::chrono::seconds(60));
      return;
    }
    if (helper_started.exchange(true)) return;
    const auto started = std::chrono::steady_clock::now();
    const auto until = started + (started - begun) + std::chrono::milliseconds(150);
    while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
  };
  ASSERT_GE(run_search_shares(2, share), 2u);
  EXPECT_EQ(search_threads_usable(), std::max<std::size_t>(2, before / 2));
}

TEST(SearchThreads, SplitFollowsTheIndexSizeAndTheCores) {
  const SearchSplit before = search_split();
  set_search_split({.threads = 4, .candidates_per_thread = 1000});
  const std::size_t cores = available_cores();
  struct Case {
    std::size_t candidates;
    std::size_t threads;
  };
  const Case cases[] = {{0, 1}, {999, 1}, {1000, 1}, {2999, 2}, {4000, 4}, {1000000, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(search_thread_count(c.candidates), std::min({c.threads, cores, search_threads_usable()})) << c.candidates;
  }
  set_search_split({.threads = 100, .candidates_per_thread = 1});
  EXPECT_EQ(search_thread_count(1000000), std::min({kSearchThreadsMost, cores, search_threads_usable()}));
  set_search_split(before);
}

}  // namespace
}  // namespace vemra::engine
