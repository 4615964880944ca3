#include "core/engine/search_threads_p.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "utils/thread_name.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace vemra::engine {
namespace {

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The shares of one run, on the caller's stack while the run is posted.
struct Group {
  const std::function<void(std::size_t)>* share = nullptr;
  std::size_t slots = 0;
  std::uint64_t serial = 0;
  std::atomic<std::size_t> claimed{1};  // slot 0 is the caller's
};

// Where a run is posted for helpers. Helpers find work, join and finish without a lock: a
// mutex that several woken threads take at once puts some of them back to sleep.
struct alignas(64) Posting {
  std::atomic<bool> taken{false};        // a run owns this posting
  std::atomic<std::uint64_t> serial{0};  // of the run posted last; read before visiting
  std::atomic<Group*> group{nullptr};
  // Helpers that may be reading `group`; the run ends only when none is.
  std::atomic<std::size_t> visitors{0};
  std::atomic<bool> caller_sleeps{false};
};

// Several searches may run at once (the search worker, a session's submit job); each posts its
// runs in a posting of its own, and a search that finds none free runs alone.
constexpr std::size_t kPostings = 4;

std::atomic<std::size_t> g_split_threads{SearchSplit{}.threads};
std::atomic<std::size_t> g_split_candidates{SearchSplit{}.candidates_per_thread};

class Helpers {
 public:
  ~Helpers() {
    std::unique_lock lock(mutex_);
    stop_.store(true);
    ++wake_serial_;
    wake_.notify_all();
    for (auto& h : helpers_) {
      lock.unlock();
      if (h->thread.joinable()) h->thread.join();
      lock.lock();
    }
  }

  std::size_t run(std::size_t threads, const std::function<void(std::size_t)>& share) {
    Posting* posting = nullptr;
    for (auto& p : postings_) {
      bool expected = false;
      if (p.taken.compare_exchange_strong(expected, true)) {
        posting = &p;
        break;
      }
    }
    if (posting == nullptr) {
      share(0);
      return 1;
    }
    Group group;
    group.share = &share;
    group.slots = threads;
    group.serial = next_serial_.fetch_add(1) + 1;
    start(threads - 1);
    posting->serial.store(group.serial);
    posting->group.store(&group);
    if (sleeping_.load() > 0) {
      std::lock_guard lock(mutex_);
      ++wake_serial_;
      wake_.notify_all();
    }
    const auto begun = std::chrono::steady_clock::now();
    share(0);
    posting->group.store(nullptr);
    const auto own_done = std::chrono::steady_clock::now();
    wait_for_visitors(*posting);
    posting->taken.store(false);
    note_wait(own_done - begun, std::chrono::steady_clock::now() - own_done);
    return std::min(group.claimed.load(), threads);
  }

  // How many threads a search may use now (usable_).
  std::size_t usable() const { return usable_.load(std::memory_order_relaxed); }

  void wake(std::size_t helpers) {
    start(helpers);
    if (sleeping_.load() == 0) return;
    std::lock_guard lock(mutex_);
    ++wake_serial_;
    wake_.notify_all();
  }

  void rest() { rest_serial_.fetch_add(1, std::memory_order_relaxed); }

  std::size_t alive() {
    std::lock_guard lock(mutex_);
    return alive_;
  }

 private:
  struct Helper {
    std::thread thread;
    bool ended = false;  // guarded by mutex_
  };

  // Makes sure `wanted` helpers run (at most kSearchThreadsMost - 1), restarting ended ones.
  void start(std::size_t wanted) {
    wanted = std::min(wanted, kSearchThreadsMost - 1);
    if (alive_hint_.load() >= wanted) return;
    std::lock_guard lock(mutex_);
    for (auto& h : helpers_) {
      if (alive_ >= wanted) return;
      if (!h->ended) continue;
      h->thread.join();  // it has marked itself ended and only returns now
      h->ended = false;
      launch(*h);
    }
    while (alive_ < wanted) {
      helpers_.push_back(std::make_unique<Helper>());
      launch(*helpers_.back());
    }
  }

  // Called with mutex_ held.
  void launch(Helper& h) {
    ++alive_;
    alive_hint_.store(alive_);
    h.thread = start_named_thread("vemra-search", [this, &h] { serve(h); });
  }

  // On a loaded machine a helper is often taken off its core in the middle of a chunk, and the
  // search waits for it: a run whose caller waited longer than it worked itself halves the
  // threads later searches use (down to two), and every run without such a wait adds one back.
  void note_wait(std::chrono::steady_clock::duration worked, std::chrono::steady_clock::duration waited) {
    constexpr auto kNoticeable = std::chrono::microseconds(200);
    const std::size_t now = usable_.load(std::memory_order_relaxed);
    if (waited > kNoticeable && waited > worked) {
      usable_.store(std::max<std::size_t>(2, now / 2), std::memory_order_relaxed);
    } else if (now < kSearchThreadsMost) {
      usable_.store(now + 1, std::memory_order_relaxed);
    }
  }

  void wait_for_visitors(Posting& posting) {
    const auto until = std::chrono::steady_clock::now() + kSearchHelperSpin;
    while (posting.visitors.load() != 0) {
      for (int i = 0; i < 16; ++i) cpu_relax();
      if (std::chrono::steady_clock::now() >= until) break;
    }
    // Taken even when no helper is left: the last one notifies under it, so once it is held no
    // helper touches this run any more.
    std::unique_lock lock(mutex_);
    if (posting.visitors.load() == 0) return;
    posting.caller_sleeps.store(true);
    finished_.wait(lock, [&] { return posting.visitors.load() == 0; });
    posting.caller_sleeps.store(false);
  }

  // Joins the run in `posting` unless this helper has been there already; true when it ran a
  // share.
  bool visit(Posting& posting, std::uint64_t& last_serial) {
    const std::uint64_t serial = posting.serial.load();
    if (serial == last_serial || posting.group.load() == nullptr) return false;
    last_serial = serial;
    bool ran = false;
    posting.visitors.fetch_add(1);
    if (Group* group = posting.group.load(); group != nullptr && group->serial == serial) {
      const std::size_t slot = group->claimed.fetch_add(1);
      if (slot < group->slots) {
        (*group->share)(slot);
        ran = true;
      }
    }
    if (posting.visitors.fetch_sub(1) == 1 && posting.caller_sleeps.load()) {
      std::lock_guard lock(mutex_);
      finished_.notify_all();
    }
    return ran;
  }

  bool visit_all(std::array<std::uint64_t, kPostings>& last_serials) {
    bool ran = false;
    for (std::size_t p = 0; p < kPostings; ++p) ran |= visit(postings_[p], last_serials[p]);
    return ran;
  }

  void serve(Helper& self) {
    std::array<std::uint64_t, kPostings> last_serials{};
    for (;;) {
      // Look for work for a while, then sleep until a run is posted or the idle time is over.
      auto until = std::chrono::steady_clock::now() + kSearchHelperSpin;
      std::uint64_t rested = rest_serial_.load(std::memory_order_relaxed);
      while (!stop_.load()) {
        if (visit_all(last_serials)) {
          until = std::chrono::steady_clock::now() + kSearchHelperSpin;
          rested = rest_serial_.load(std::memory_order_relaxed);
          continue;
        }
        for (int i = 0; i < 16; ++i) cpu_relax();
        if (std::chrono::steady_clock::now() >= until || rest_serial_.load(std::memory_order_relaxed) != rested) break;
      }
      std::unique_lock lock(mutex_);
      if (stop_.load()) return;
      const std::uint64_t woken = wake_serial_;
      sleeping_.fetch_add(1);
      // A run posted before this helper counted as sleeping did not wake it: look once more.
      if (unvisited_posted(last_serials)) {
        sleeping_.fetch_sub(1);
        continue;
      }
      const bool wanted = wake_.wait_for(lock, kSearchHelperIdle, [&] { return wake_serial_ != woken; });
      sleeping_.fetch_sub(1);
      if (!wanted) {
        self.ended = true;
        --alive_;
        alive_hint_.store(alive_);
        return;
      }
    }
  }

  // Whether a run this helper has not visited is posted.
  bool unvisited_posted(const std::array<std::uint64_t, kPostings>& last_serials) const {
    for (std::size_t p = 0; p < kPostings; ++p) {
      if (postings_[p].group.load() != nullptr && postings_[p].serial.load() != last_serials[p]) return true;
    }
    return false;
  }

  std::array<Posting, kPostings> postings_;
  std::atomic<std::uint64_t> next_serial_{0};
  std::atomic<std::uint64_t> rest_serial_{0};  // changed by rest()
  std::atomic<std::size_t> usable_{kSearchThreadsMost};
  std::atomic<std::size_t> sleeping_{0};
  std::atomic<std::size_t> alive_hint_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable wake_;      // a run was posted, or wake() was asked
  std::condition_variable finished_;  // the last visitor of a run left
  std::uint64_t wake_serial_ = 0;     // guarded by mutex_
  std::size_t alive_ = 0;             // guarded by mutex_
  std::vector<std::unique_ptr<Helper>> helpers_;
};

Helpers& helpers() {
  static Helpers pool;
  return pool;
}

}  // namespace

std::size_t available_cores() {
#if defined(__linux__)
  // The affinity mask, so that a process pinned to some cores (taskset) counts only those.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

SearchSplit search_split() { return {g_split_threads.load(), g_split_candidates.load()}; }

void set_search_split(SearchSplit split) {
  g_split_threads.store(std::clamp<std::size_t>(split.threads, 1, kSearchThreadsMost));
  g_split_candidates.store(std::max<std::size_t>(split.candidates_per_thread, 1));
}

std::size_t search_thread_count(std::size_t candidates) {
  const SearchSplit split = search_split();
  const std::size_t most = std::min({split.threads, available_cores(), helpers().usable()});
  return std::clamp<std::size_t>(candidates / split.candidates_per_thread, 1, std::max<std::size_t>(most, 1));
}

std::size_t run_search_shares(std::size_t threads, const std::function<void(std::size_t)>& share) {
  if (threads <= 1) {
    share(0);
    return 1;
  }
  return helpers().run(std::min(threads, kSearchThreadsMost), share);
}

void wake_search_helpers(std::size_t helpers_wanted) {
  if (helpers_wanted > 0) helpers().wake(helpers_wanted);
}

void rest_search_helpers() { helpers().rest(); }

std::size_t search_threads_usable() { return helpers().usable(); }

std::size_t search_helpers_alive() { return helpers().alive(); }

}  // namespace vemra::engine
