// A value behind its own mutex that becomes unusable when a holder fails mid-way, so that one
// broken provider or store is skipped instead of taking the whole search down.
#pragma once

#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace vemra::engine {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  // Runs f(value) under the lock. Answers false (f not run) when the value is poisoned; an
  // exception thrown by f poisons the value and is not passed on.
  template <class F>
  bool with(F&& f) {
    std::lock_guard lock(mutex_);
    return run(f);
  }

  // The same without waiting: false when another thread holds the lock.
  template <class F>
  bool try_with(F&& f) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    return run(f);
  }

  void poison() {
    std::lock_guard lock(mutex_);
    poisoned_ = true;
  }

 private:
  template <class F>
  bool run(F& f) {
    if (poisoned_) return false;
    try {
      f(value_);
    } catch (...) {
      poisoned_ = true;
      return false;
    }
    return true;
  }

  std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace vemra::engine
