#include "utils/background_queue.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "utils/error_stream.h"
#include "utils/thread_name.h"

namespace vemra {

namespace {
// One whole line per failure: workers fail at the same time, and the Windows C runtime writes an
// unbuffered stderr piece by piece, so formatted reports from two workers would interleave.
void report_failure(std::string_view what) {
  static std::mutex report_mutex;
  std::string line = "background task failed: ";
  line += what;
  line += '\n';
  std::lock_guard lock(report_mutex);
  write_error_line(line);
}
}  // namespace

BackgroundQueue::BackgroundQueue(std::size_t workers, std::size_t capacity, std::string thread_name,
                                 std::chrono::milliseconds idle)
    : max_workers_(workers), capacity_(capacity), idle_(idle), thread_name_(std::move(thread_name)) {
  workers_.reserve(workers);
}

BackgroundQueue::~BackgroundQueue() { shut_down(); }

std::size_t BackgroundQueue::live_workers() const {
  std::lock_guard lock(mutex_);
  return workers_.size() - ended_.size();
}

void BackgroundQueue::reap_ended() {
  for (std::thread::id id : ended_) {
    for (auto it = workers_.begin(); it != workers_.end(); ++it) {
      if (it->get_id() != id) continue;
      it->join();
      workers_.erase(it);
      break;
    }
  }
  ended_.clear();
}

bool BackgroundQueue::submit(BackgroundTask task) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_ && waiting_.size() < capacity_) {
      waiting_.push_back(std::move(task));
      reap_ended();
      // A worker starts only when the waiting jobs outnumber the idle workers.
      if (waiting_.size() > idle_workers_ && workers_.size() < max_workers_) {
        try {
          workers_.push_back(start_named_thread(thread_name_, [this] { run_worker(); }));
        } catch (const std::exception&) {
          // Nothing that submits work could go on without its workers.
          std::fputs("background task worker must start\n", stderr);
          std::abort();
        }
      } else {
        ready_.notify_one();
      }
      return true;
    }
    if (closed_) return false;  // `task` is destroyed unrun on return, silently
  }
  std::fputs("background task queue is full; dropping stale work\n", stderr);
  return false;  // the dropped job's captures are released here, on the submitter's thread
}

void BackgroundQueue::shut_down() {
  std::deque<BackgroundTask> dropped;
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(waiting_);
    workers.swap(workers_);
    ended_.clear();
  }
  ready_.notify_all();
  dropped.clear();  // outside the lock: a job's captures may do anything when released
  for (std::thread& t : workers) {
    if (!t.joinable()) continue;
    // A job that ends the program from a worker must not wait for itself.
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
}

void BackgroundQueue::run_worker() {
  for (;;) {
    BackgroundTask task;
    {
      std::unique_lock lock(mutex_);
      if (waiting_.empty() && !closed_) {
        ++idle_workers_;
        const bool woken = ready_.wait_for(lock, idle_, [&] { return closed_ || !waiting_.empty(); });
        --idle_workers_;
        if (!woken) {
          // Idle too long: the next job that finds no free worker starts a new one.
          ended_.push_back(std::this_thread::get_id());
          return;
        }
      }
      if (waiting_.empty()) return;  // closed and drained
      task = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // A failing job must not take its worker with it: report it and serve the next job.
    try {
      task();
    } catch (const std::exception& e) {
      report_failure(e.what());
    } catch (...) {
      report_failure("unknown error");
    }
  }
}

namespace {
std::atomic<BackgroundQueue*> g_process_queue{nullptr};
std::atomic<BackgroundQueue*> g_network_queue{nullptr};

BackgroundQueue& process_queue() {
  // Built by the first submission; the language guarantees one construction under concurrent
  // first callers. Destroyed (and joined) when the program exits.
  static BackgroundQueue queue(kBackgroundWorkers, kBackgroundQueueCapacity, "vemra-background");
  g_process_queue.store(&queue, std::memory_order_release);
  return queue;
}

BackgroundQueue& network_queue() {
  static BackgroundQueue queue(kNetworkWorkers, kNetworkQueueCapacity, "vemra-network");
  g_network_queue.store(&queue, std::memory_order_release);
  return queue;
}
}  // namespace

bool submit_background_task(BackgroundTask task) { return process_queue().submit(std::move(task)); }

bool submit_network_task(BackgroundTask task) { return network_queue().submit(std::move(task)); }

void shut_down_background_queue() {
  // Nothing to do for a queue that never had a job.
  if (BackgroundQueue* queue = g_process_queue.load(std::memory_order_acquire)) queue->shut_down();
  if (BackgroundQueue* queue = g_network_queue.load(std::memory_order_acquire)) queue->shut_down();
}

}  // namespace vemra
