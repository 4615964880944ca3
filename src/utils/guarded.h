// A value behind its own lock that becomes unusable when a holder fails mid-way: a broken
// provider, store or plugin field is then skipped instead of taking the caller down. The lock is
// held only for the function given, a copy or an assignment.
#pragma once

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <utility>

#include "utils/shared_mutex.h"

namespace vemra {

enum class GuardLock { Plain, ReaderWriter };

template <class T, GuardLock kLock = GuardLock::Plain>
class Guarded {
  using Mutex = std::conditional_t<kLock == GuardLock::ReaderWriter, SharedMutex, std::mutex>;

 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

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

  // A copy; none when poisoned. Readers share the lock of a reader-writer value.
  std::optional<T> get() const {
    if constexpr (kLock == GuardLock::ReaderWriter) {
      std::shared_lock lock(mutex_);
      if (poisoned_) return std::nullopt;
      return value_;
    } else {
      std::lock_guard lock(mutex_);
      if (poisoned_) return std::nullopt;
      return value_;
    }
  }

  // false (nothing stored) when poisoned.
  bool set(T value) {
    return with([&](T& v) { v = std::move(value); });
  }

  void poison() {
    std::lock_guard lock(mutex_);
    poisoned_ = true;
  }
  bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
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

  mutable Mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace vemra
