#include "plugin/host/plugin_pool_p.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "utils/error_stream.h"
#include "utils/thread_name.h"

namespace vemra::plugin {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_pool_built{false};

// The calls of one run_until, under the pool's mutex.
struct PendingRun {
  std::vector<CallFate> fate;
  std::size_t remaining = 0;
};

struct QueuedCall {
  std::shared_ptr<PendingRun> run;
  std::size_t index = 0;
  const void* owner = nullptr;
  std::function<void()> body;
};

}  // namespace

// Threads start when calls wait and a place is free, in the lowest free slot (which names them),
// and end after a few idle seconds; ended ones are joined by the next run or by the destructor.
struct PluginQueryPool::State {
  struct Slot {
    std::thread thread;
    bool running = false;  // started and not yet returned
    bool busy = false;     // inside a call
    const void* owner = nullptr;
    Clock::time_point began;
  };

  explicit State(std::size_t threads, std::chrono::milliseconds idle_for)
      : size(threads), idle(idle_for) {}

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;  // a call ended, or wake_waiters
  std::condition_variable exited;    // a thread returned
  std::deque<QueuedCall> queue;
  bool stop = false;
  std::size_t idle_threads = 0;
  std::size_t starting_threads = 0;  // started, not yet looking for a call
  const std::size_t size;
  std::vector<Slot> slots;
  // Calls queued or running, per owner.
  std::unordered_map<const void*, std::size_t> in_pool;
  const std::chrono::milliseconds idle;

  // Places for calls now: the pool's size, and one more per plugin whose call has run long.
  std::size_t places(Clock::time_point now) const {
    std::vector<const void*> long_owners;
    std::size_t anonymous = 0;
    for (const Slot& s : slots) {
      if (!s.busy || now - s.began < kLongCallAfter) continue;
      if (s.owner == nullptr) {
        ++anonymous;
      } else if (std::find(long_owners.begin(), long_owners.end(), s.owner) == long_owners.end()) {
        long_owners.push_back(s.owner);
      }
    }
    return size + long_owners.size() + anonymous;
  }

  std::size_t busy_threads() const {
    return static_cast<std::size_t>(std::count_if(slots.begin(), slots.end(), [](const Slot& s) { return s.busy; }));
  }

  bool may_begin(Clock::time_point now) const { return !queue.empty() && busy_threads() < places(now); }

  // The soonest moment a running call turns long, when calls wait for a place.
  std::optional<Clock::time_point> next_growth(Clock::time_point now) const {
    if (queue.empty()) return std::nullopt;
    std::optional<Clock::time_point> soonest;
    for (const Slot& s : slots) {
      if (!s.busy || now - s.began >= kLongCallAfter) continue;
      const auto at = s.began + kLongCallAfter;
      soonest = soonest ? std::min(*soonest, at) : at;
    }
    return soonest;
  }

  void leave_pool(const void* owner) {
    if (owner == nullptr) return;
    auto it = in_pool.find(owner);
    if (it != in_pool.end() && --it->second == 0) in_pool.erase(it);
  }

  void work(std::size_t slot) {
    std::unique_lock lock(mutex);
    --starting_threads;
    for (;;) {
      if (!stop && !may_begin(Clock::now())) {
        ++idle_threads;
        const bool woken = wake.wait_for(lock, idle, [&] { return stop || may_begin(Clock::now()); });
        --idle_threads;
        if (!woken) break;
      }
      if (queue.empty()) break;  // stopping
      QueuedCall call = std::move(queue.front());
      queue.pop_front();
      slots[slot].busy = true;
      slots[slot].owner = call.owner;
      slots[slot].began = Clock::now();
      // Callers whose calls still wait time the pool's growth from this call's start.
      if (!queue.empty()) finished.notify_all();
      lock.unlock();
      call.body();
      call.body = nullptr;
      lock.lock();
      slots[slot].busy = false;
      slots[slot].owner = nullptr;
      leave_pool(call.owner);
      call.run->fate[call.index] = CallFate::Finished;
      --call.run->remaining;
      finished.notify_all();
    }
    slots[slot].running = false;
    exited.notify_all();
  }

  // With the lock held: joins the slots whose threads have returned, then starts threads while
  // waiting calls have a place and no idle thread to take them.
  void start_threads_for_queue() {
    for (Slot& s : slots) {
      if (!s.running && s.thread.joinable()) s.thread.join();
    }
    const std::size_t allowed = places(Clock::now());
    const std::size_t busy = busy_threads();
    const std::size_t wanted = std::min(queue.size(), allowed > busy ? allowed - busy : 0);
    if (slots.size() < allowed) slots.resize(allowed);
    for (std::size_t i = 0; i < slots.size() && idle_threads + starting_threads < wanted; ++i) {
      if (slots[i].running) continue;
      try {
        slots[i].thread = start_named_thread(plugin_query_thread_name(i), [this, i] { work(i); });
      } catch (const std::exception&) {
        write_error_line("plugin query thread pool must initialize\n");
        std::abort();
      }
      slots[i].running = true;
      ++starting_threads;
    }
    wake.notify_all();
  }
};

PluginQueryPool::PluginQueryPool(std::size_t threads, std::chrono::milliseconds idle)
    : state_(std::make_unique<State>(threads, idle)) {}

PluginQueryPool::~PluginQueryPool() {
  std::vector<std::thread> ended;
  bool left = false;
  {
    std::unique_lock lock(state_->mutex);
    state_->stop = true;
    state_->wake.notify_all();
    // Once stopping, no thread starts. A thread still inside a plugin after the grace (its
    // code runs in C, where no interrupt reaches it) is not waited for: the process ends anyway.
    state_->exited.wait_for(lock, kPoolStopGrace, [&] {
      return std::none_of(state_->slots.begin(), state_->slots.end(), [](const State::Slot& s) { return s.running; });
    });
    for (State::Slot& s : state_->slots) {
      if (!s.thread.joinable()) continue;
      if (s.running) {
        s.thread.detach();
        left = true;
      } else {
        ended.push_back(std::move(s.thread));
      }
    }
  }
  for (std::thread& thread : ended) thread.join();
  if (left) {
    static State* kept = nullptr;
    kept = state_.release();
    (void)kept;
  }
}

std::size_t PluginQueryPool::size() const { return state_->size; }

std::size_t PluginQueryPool::live_threads() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<std::size_t>(
      std::count_if(state_->slots.begin(), state_->slots.end(), [](const State::Slot& s) { return s.running; }));
}

void PluginQueryPool::run_all(std::vector<std::function<void()>> calls) {
  std::vector<PoolCall> pooled;
  pooled.reserve(calls.size());
  for (auto& call : calls) pooled.push_back(PoolCall{nullptr, PoolCall::Admission::BesideOne, std::move(call)});
  run_until(std::move(pooled), Clock::time_point::max());
}

std::vector<CallFate> PluginQueryPool::run_until(std::vector<PoolCall> calls, Clock::time_point deadline,
                                                 const std::atomic<bool>* ending) {
  auto run = std::make_shared<PendingRun>();
  run->fate.assign(calls.size(), CallFate::Unfinished);
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    PoolCall& call = calls[i];
    if (call.owner != nullptr) {
      std::size_t& held = state.in_pool[call.owner];
      const std::size_t most = call.admission == PoolCall::Admission::IfIdle ? 0 : 1;
      if (held > most) {
        run->fate[i] = CallFate::Refused;
        continue;
      }
      ++held;
    }
    ++run->remaining;
    state.queue.push_back(QueuedCall{run, i, call.owner, std::move(call.run)});
  }
  for (;;) {
    state.start_threads_for_queue();
    const auto now = Clock::now();
    if (run->remaining == 0 || (ending != nullptr && ending->load(std::memory_order_relaxed)) || now >= deadline) break;
    // Wake when a running call turns long, to give the waiting ones a thread.
    const auto until = std::min(deadline, state.next_growth(now).value_or(deadline));
    if (until == Clock::time_point::max()) {
      state.finished.wait(lock);
    } else {
      state.finished.wait_until(lock, until);
    }
  }
  // Calls not begun are not begun later: their answer would come to nobody.
  std::erase_if(state.queue, [&](const QueuedCall& call) {
    if (call.run != run) return false;
    state.leave_pool(call.owner);
    return true;
  });
  return run->fate;
}

void PluginQueryPool::wake_waiters() {
  std::lock_guard lock(state_->mutex);
  state_->finished.notify_all();
}

std::string plugin_query_thread_name(std::size_t index) { return "vemra-plugin-" + std::to_string(index); }

std::size_t plugin_query_pool_size(unsigned reported_processors) {
  if (reported_processors == 0) return 4;
  return std::min<std::size_t>(reported_processors, 8);
}

PluginQueryPool& build_plugin_query_pool() {
  static PluginQueryPool* pool = [] {
    try {
      static PluginQueryPool instance(plugin_query_pool_size(std::thread::hardware_concurrency()));
      g_pool_built.store(true);
      return &instance;
    } catch (const std::exception&) {
      write_error_line("plugin query thread pool must initialize\n");
      std::abort();
    }
  }();
  return *pool;
}

bool plugin_query_pool_built() { return g_pool_built.load(); }

}  // namespace vemra::plugin
