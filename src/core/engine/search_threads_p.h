// Helper threads that one search over a large index shares its matching with.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace vemra::engine {

// A search runs on at most this many threads: the searching one and helpers ("vemra-search").
inline constexpr std::size_t kSearchThreadsMost = 8;
// A helper without work for this long ends; the next large search starts it again, so an idle
// program keeps no helper.
inline constexpr std::chrono::milliseconds kSearchHelperIdle{2000};
// A helper that finds no work looks again for this long before it sleeps: the runs of one search
// follow each other within microseconds, and waking a sleeping thread costs more than that. A
// search that has no more runs for them sends them to sleep at once (rest_search_helpers).
inline constexpr std::chrono::microseconds kSearchHelperSpin{200};

// The cores this process may run on (at least 1): a search splits no further.
std::size_t available_cores();

// How far searches split: at most `threads` threads, and one more only for each
// `candidates_per_thread` candidates.
struct SearchSplit {
  std::size_t threads = kSearchThreadsMost;
  std::size_t candidates_per_thread = 12288;
};
SearchSplit search_split();
// For benchmarks and tests: every later search splits this way (threads 1: never).
void set_search_split(SearchSplit split);

// The number of threads a search over `candidates` candidates runs on: fewer while recent
// searches have waited for helpers held up on a busy machine.
std::size_t search_thread_count(std::size_t candidates);

// Runs share(0) on the calling thread and share(1) .. share(threads - 1) on helpers that come
// while it runs. A share no helper came for in time is not run at all, so the shares must take
// their work from a common supply (the next chunk of candidates) and the calling thread's share
// takes whatever is left; the call never waits for a helper busy elsewhere, only for shares
// begun. Answers how many shares ran: slots 0 .. n-1, each on one thread.
std::size_t run_search_shares(std::size_t threads, const std::function<void(std::size_t)>& share);

// Starts or wakes `helpers` helpers ahead of a search's first run (they look for it for
// kSearchHelperSpin), so that they are awake when the work comes.
void wake_search_helpers(std::size_t helpers);

// Tells helpers that look for work that none is coming soon: they sleep instead of spinning.
void rest_search_helpers();

// The most threads a search may use now: kSearchThreadsMost, fewer after searches that waited
// for held-up helpers.
std::size_t search_threads_usable();

// Helpers alive now (started and not ended for want of work).
std::size_t search_helpers_alive();

}  // namespace vemra::engine
