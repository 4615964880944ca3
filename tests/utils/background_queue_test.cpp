#include "utils/background_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/threads.h"

namespace vemra {
namespace {

using namespace std::chrono_literals;

// A gate that jobs wait on until the test opens it.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Counts up and lets a test wait, with a generous deadline, for a value.
class Counter {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++n_;
    cv_.notify_all();
  }
  bool wait_for(int n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 30s, [&] { return n_ >= n; });
  }
  int value() {
    std::lock_guard lock(mutex_);
    return n_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int n_ = 0;
};


// Waits, with a generous deadline, until the queue has `n` live workers.
bool wait_live_workers(const BackgroundQueue& queue, std::size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (queue.live_workers() != n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Runs first in this program: the process-wide queue does not exist before it.
TEST(BackgroundQueue, ConcurrentFirstSubmissionsCreateOneQueueOfAtMostFourWorkers) {
  Gate gate;
  Counter started, ran;
  std::vector<std::thread> submitters;
  for (int i = 0; i < 8; ++i) {
    submitters.emplace_back([&] {
      EXPECT_TRUE(submit_background_task([&] {
        started.add();
        gate.wait();
        ran.add();
      }));
    });
  }
  for (auto& t : submitters) t.join();
  ASSERT_TRUE(started.wait_for(4));  // four run at once ...
#if defined(__linux__)
  // ... on four workers of one queue (the kernel keeps 15 bytes of a thread name).
  EXPECT_EQ(test::threads_named("vemra-background"), 4);
#endif
  EXPECT_EQ(started.value(), 4);  // and no fifth
  gate.open();
  ASSERT_TRUE(ran.wait_for(8));
}

TEST(BackgroundQueue, WorkersStartOnDemandLeaveWhenIdleAndComeBack) {
  BackgroundQueue queue(3, 16, "vemra-test", 20ms);
  EXPECT_EQ(queue.live_workers(), 0u);  // none before the first job

  // One job at a time needs one worker.
  Counter ran;
  ASSERT_TRUE(queue.submit([&] { ran.add(); }));
  ASSERT_TRUE(ran.wait_for(1));
  EXPECT_LE(queue.live_workers(), 1u);
  ASSERT_TRUE(wait_live_workers(queue, 0));

  // Blocked jobs get a worker each up to the limit; the rest wait and still run.
  Gate gate;
  Counter started;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(queue.submit([&] {
      started.add();
      gate.wait();
      ran.add();
    }));
  }
  ASSERT_TRUE(started.wait_for(3));
  EXPECT_EQ(queue.live_workers(), 3u);
  gate.open();
  ASSERT_TRUE(ran.wait_for(6));
  EXPECT_EQ(started.value(), 5);

  // Idle workers leave; a job after that starts one again.
  ASSERT_TRUE(wait_live_workers(queue, 0));
  ASSERT_TRUE(queue.submit([&] { ran.add(); }));
  ASSERT_TRUE(ran.wait_for(7));
  queue.shut_down();
  EXPECT_EQ(queue.live_workers(), 0u);
}

TEST(BackgroundQueue, ShutDownJoinsBusyAndIdleWorkers) {
  BackgroundQueue queue(2, 8, "vemra-test", 30s);
  Gate gate;
  Counter started;
  std::atomic<bool> finished{false};
  ASSERT_TRUE(queue.submit([&] {
    started.add();
    gate.wait();
    finished = true;
  }));
  ASSERT_TRUE(queue.submit([&] { started.add(); }));
  ASSERT_TRUE(started.wait_for(2));
  std::thread opener([&] { gate.open(); });
  queue.shut_down();  // returns only once the running job has finished
  opener.join();
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(queue.live_workers(), 0u);
}

TEST(BackgroundQueue, FloodPastCapacityDropsThe129thUnrunWithOneMessage) {
  Gate gate;
  Counter started, released, ran;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(submit_background_task([&] {
      started.add();
      gate.wait();
      released.add();
    }));
  }
  ASSERT_TRUE(started.wait_for(4));  // every worker is busy now

  for (int i = 0; i < 128; ++i) ASSERT_TRUE(submit_background_task([&] { ran.add(); })) << i;

  auto captured = std::make_shared<int>(1);
  std::weak_ptr<int> watch = captured;
  bool dropped_ran = false;
  testing::internal::CaptureStderr();
  bool accepted = submit_background_task([&dropped_ran, c = std::move(captured)] { dropped_ran = true; });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(accepted);
  EXPECT_EQ(err, "background task queue is full; dropping stale work\n");
  EXPECT_TRUE(watch.expired());  // released at once, on this thread

  gate.open();
  // One worker may run all 128 while another is still waking at the gate: wait for all four to
  // leave it before the gate goes out of scope.
  ASSERT_TRUE(released.wait_for(4));
  ASSERT_TRUE(ran.wait_for(128));
  EXPECT_FALSE(dropped_ran);
}

TEST(BackgroundQueue, JobsStartInSubmissionOrder) {
  // One worker makes the start order observable as the run order.
  BackgroundQueue queue(1, 16, "vemra-test");
  std::mutex mutex;
  std::string order;
  Counter ran;
  for (char c : std::string("ABC")) {
    ASSERT_TRUE(queue.submit([&, c] {
      {
        std::lock_guard lock(mutex);
        order += c;
      }
      ran.add();
    }));
  }
  ASSERT_TRUE(ran.wait_for(3));
  EXPECT_EQ(order, "ABC");
}

TEST(BackgroundQueue, ThrowingJobsAreReportedAndEveryWorkerKeepsServing) {
  BackgroundQueue queue(4, 128, "vemra-test");
  Counter failed_done;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(queue.submit([&failed_done, i]() {
      failed_done.add();
      if (i % 2) throw std::runtime_error("job " + std::to_string(i) + " failed");
      throw 7;
    }));
  }
  ASSERT_TRUE(failed_done.wait_for(4));

  // Four jobs that each wait until all four run at once: only four live workers finish them.
  std::mutex mutex;
  std::condition_variable cv;
  int arrived = 0;
  Counter done;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(queue.submit([&] {
      std::unique_lock lock(mutex);
      ++arrived;
      cv.notify_all();
      cv.wait_for(lock, 30s, [&] { return arrived == 4; });
      if (arrived == 4) done.add();
    }));
  }
  ASSERT_TRUE(done.wait_for(4));
  queue.shut_down();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("background task failed: job 1 failed\n"), std::string::npos) << err;
  EXPECT_NE(err.find("background task failed: job 3 failed\n"), std::string::npos) << err;
  EXPECT_NE(err.find("background task failed: unknown error\n"), std::string::npos) << err;
}

TEST(BackgroundQueue, ShutDownDropsWaitingJobsAndRefusesNewOnesSilently) {
  BackgroundQueue queue(1, 8, "vemra-test");
  Gate gate;
  Counter started;
  std::atomic<int> ran{0};
  ASSERT_TRUE(queue.submit([&] {
    started.add();
    gate.wait();
  }));
  ASSERT_TRUE(started.wait_for(1));
  auto captured = std::make_shared<int>(1);
  std::weak_ptr<int> watch = captured;
  ASSERT_TRUE(queue.submit([&ran, c = std::move(captured)] { ++ran; }));

  std::thread closer([&] { queue.shut_down(); });
  // The waiting job is released by the shut-down even while the running one still blocks.
  for (int i = 0; i < 3000 && !watch.expired(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(watch.expired());
  gate.open();
  closer.join();

  testing::internal::CaptureStderr();
  EXPECT_FALSE(queue.submit([&] { ++ran; }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ran.load(), 0);
}

TEST(BackgroundQueue, MoveOnlyCapturesAreAccepted) {
  Counter ran;
  auto owned = std::make_unique<int>(41);
  ASSERT_TRUE(submit_background_task([&ran, p = std::move(owned)] {
    if (*p == 41) ran.add();
  }));
  EXPECT_TRUE(ran.wait_for(1));
}

}  // namespace
}  // namespace vemra
