#include "core/engine/search_threads_p.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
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

// The pieces of one call, on the caller's stack until every piece has returned and no helper
// looks at it any more.
struct Group {
  const std::function<void(std::size_t)>* piece = nullptr;
  std::size_t count = 0;
  std::atomic<std::size_t> next{0};  // the next piece nobody has taken
  std::size_t done = 0;              // guarded by the pool's mutex
  std::size_t helpers = 0;           // helpers working on it; guarded by the pool's mutex
  std::condition_variable finished;

  bool exhausted() const { return next.load() >= count; }
};

class Helpers {
 public:
  ~Helpers() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& h : helpers_) {
      if (h->thread.joinable()) h->thread.join();
    }
  }

  void run(std::size_t count, const std::function<void(std::size_t)>& piece) {
    Group group;
    group.piece = &piece;
    group.count = count;
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(&group);
      start_helpers(std::min(count - 1, kSearchHelpers));
    }
    wake_.notify_all();
    work_on(group);
    std::unique_lock lock(mutex_);
    group.finished.wait(lock, [&] { return group.done == group.count && group.helpers == 0; });
    std::erase(waiting_, &group);
  }

 private:
  struct Helper {
    std::thread thread;
    bool exited = false;  // guarded by mutex_
  };

  void work_on(Group& group) {
    for (std::size_t i = group.next.fetch_add(1); i < group.count; i = group.next.fetch_add(1)) {
      (*group.piece)(i);
      std::lock_guard lock(mutex_);
      if (++group.done == group.count) group.finished.notify_all();
    }
  }

  // Called with mutex_ held: makes sure `wanted` helpers run, restarting those that exited.
  void start_helpers(std::size_t wanted) {
    std::size_t running = 0;
    for (auto& h : helpers_) running += !h->exited;
    for (auto& h : helpers_) {
      if (running >= wanted) return;
      if (!h->exited) continue;
      h->thread.join();  // it has marked itself and only returns now
      h->exited = false;
      h->thread = start_named_thread("vemra-search", [this, helper = h.get()] { serve(*helper); });
      ++running;
    }
    while (running < wanted && helpers_.size() < kSearchHelpers) {
      auto h = std::make_unique<Helper>();
      h->thread = start_named_thread("vemra-search", [this, helper = h.get()] { serve(*helper); });
      helpers_.push_back(std::move(h));
      ++running;
    }
  }

  void serve(Helper& self) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stop_) return;
      while (!waiting_.empty() && waiting_.front()->exhausted()) waiting_.pop_front();
      if (waiting_.empty()) {
        if (!wake_.wait_for(lock, kSearchHelperIdle, [&] { return stop_ || !waiting_.empty(); })) {
          self.exited = true;
          return;
        }
        continue;
      }
      Group& group = *waiting_.front();
      ++group.helpers;
      lock.unlock();
      work_on(group);
      lock.lock();
      if (--group.helpers == 0 && group.done == group.count) group.finished.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Group*> waiting_;  // groups that may still have pieces nobody took
  std::vector<std::unique_ptr<Helper>> helpers_;
  bool stop_ = false;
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

void run_search_pieces(std::size_t count, const std::function<void(std::size_t)>& piece) {
  if (count == 0) return;
  if (count == 1) {
    piece(0);
    return;
  }
  helpers().run(count, piece);
}

}  // namespace vemra::engine
