#include "platform/platform_threads.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "utils/thread_name.h"

namespace vemra::platform {

Result<std::unique_ptr<PlatformThreads>> PlatformThreads::create() {
  auto event = StopEvent::create();
  if (!event.ok()) return Error("could not create platform shutdown event", std::move(event).error());
  auto stop = std::make_shared<PlatformStop>(std::move(event).value());
  return std::unique_ptr<PlatformThreads>(new PlatformThreads(std::move(stop)));
}

PlatformThreads::~PlatformThreads() { stop(); }

void PlatformThreads::spawn(std::string name, std::function<void()> body) {
  auto failed = std::make_shared<std::atomic<bool>>(false);
  // A thread the system refuses to start throws std::system_error here; that is fatal, as is
  // any other way the program cannot start its platform threads.
  std::thread t = start_named_thread(std::move(name), [body = std::move(body), failed] {
    try {
      body();
    } catch (...) {
      // Kept for shutdown, which reports it; the other threads are unaffected.
      failed->store(true);
    }
  });
  std::lock_guard lock(threads_mutex_);
  threads_.push_back(Registered{std::move(t), std::move(failed)});
}

std::size_t PlatformThreads::registered_count() const {
  std::lock_guard lock(threads_mutex_);
  return threads_.size();
}

void PlatformThreads::stop() {
  stop_->stopped_flag.store(true, std::memory_order_release);
  stop_->stop_event.signal();
  std::vector<Registered> taken;
  {
    std::lock_guard lock(threads_mutex_);
    taken.swap(threads_);
  }
  // Joined without the lock, so a thread that registers late cannot block shutdown.
  for (Registered& r : taken) {
    if (r.thread.joinable()) r.thread.join();
    if (r.failed->load()) std::fputs("platform listener panicked during shutdown\n", stderr);
  }
}

void stop_platform_threads(PlatformThreads& threads) { threads.stop(); }

}  // namespace vemra::platform
