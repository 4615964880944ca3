// The process-wide background queue: work that must not run on the user-interface thread is
// handed to up to four workers ("vemra-background") through a first-in-first-out queue that holds
// at most 128 waiting jobs. Workers start when jobs wait and none is free, and end after a few
// idle seconds, so a resident program that does nothing keeps no threads for it. Submitting never blocks: when the queue is full the job is dropped,
// which suits work that a later keystroke makes stale anyway. Jobs hand their answers back
// themselves (a closure posted to the event loop) and compare generations to drop stale ones.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vemra {

// A heap-held one-shot job; it may own move-only captures. Run at most once; a job that is
// never run is destroyed unrun, releasing what it captured.
class BackgroundTask {
 public:
  BackgroundTask() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, BackgroundTask>>>
  BackgroundTask(F&& f)  // NOLINT: any callable converts
      : impl_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(f))) {}

  void operator()() { impl_->run(); }
  explicit operator bool() const { return impl_ != nullptr; }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual void run() = 0;
  };
  template <class F>
  struct Model final : Concept {
    explicit Model(F&& fn) : f(std::move(fn)) {}
    explicit Model(const F& fn) : f(fn) {}
    void run() override { f(); }
    F f;
  };
  std::unique_ptr<Concept> impl_;
};

inline constexpr std::size_t kBackgroundWorkers = 4;
inline constexpr std::chrono::milliseconds kBackgroundWorkerIdle{3000};
inline constexpr std::size_t kBackgroundQueueCapacity = 128;
inline constexpr const char* kBackgroundQueueFullMessage = "background task queue is full; dropping stale work";

// A bounded job queue with its own workers. The process uses one (below); tests may make more.
class BackgroundQueue {
 public:
  // At most `workers` run at once; one that found nothing to do for `idle` ends.
  BackgroundQueue(std::size_t workers, std::size_t capacity, std::string thread_name,
                  std::chrono::milliseconds idle = kBackgroundWorkerIdle);
  BackgroundQueue(const BackgroundQueue&) = delete;
  BackgroundQueue& operator=(const BackgroundQueue&) = delete;
  // Drops the jobs still waiting, lets running ones finish and joins the workers.
  ~BackgroundQueue();

  // True when queued. Full: prints the full-queue message, destroys the job here, false.
  // Closed: destroys the job silently, false.
  bool submit(BackgroundTask task);

  // Refuses further jobs, drops the waiting ones and joins the workers. Idempotent.
  void shut_down();

  // Workers alive now, busy or idle.
  std::size_t live_workers() const;

 private:
  void run_worker();
  // Joins the workers that have ended; with the lock held (an ended worker needs it no more).
  void reap_ended();

  const std::size_t max_workers_;
  const std::size_t capacity_;
  const std::chrono::milliseconds idle_;
  const std::string thread_name_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<BackgroundTask> waiting_;  // guarded by mutex_
  bool closed_ = false;                 // guarded by mutex_
  std::size_t idle_workers_ = 0;        // guarded by mutex_: waiting for a job
  std::vector<std::thread> workers_;    // guarded by mutex_: started, not yet joined
  std::vector<std::thread::id> ended_;  // guarded by mutex_: returned, not yet joined
};

// Queues a job on the process-wide queue, creating it on first use (its workers start as jobs
// come); concurrent first callers share one queue. Never blocks.
bool submit_background_task(BackgroundTask task);

// Work that waits on the network (site icons) has its own queue with two workers
// ("vemra-network"), so a server that never answers cannot hold up the searches behind it.
inline constexpr std::size_t kNetworkWorkers = 2;
inline constexpr std::size_t kNetworkQueueCapacity = 64;
bool submit_network_task(BackgroundTask task);

// Shuts the process-wide queues down (waiting jobs never run). Called at the end of the
// application run; the queue also shuts down when the program exits.
void shut_down_background_queue();

}  // namespace vemra
