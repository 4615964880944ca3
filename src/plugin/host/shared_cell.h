// A plugin field shared between threads: one value behind its own lock, held only for a copy or
// an assignment. A holder that fails mid-way (an exception) poisons the cell; a poisoned cell
// keeps its last value and refuses every later read and write.
#pragma once

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <utility>

namespace vemra::plugin {

enum class SharedCellLock { Plain, ReaderWriter };

template <class T, SharedCellLock kLock = SharedCellLock::Plain>
class SharedCell {
  using Mutex = std::conditional_t<kLock == SharedCellLock::ReaderWriter, std::shared_mutex, std::mutex>;

 public:
  SharedCell() = default;
  explicit SharedCell(T value) : value_(std::move(value)) {}
  SharedCell(const SharedCell&) = delete;
  SharedCell& operator=(const SharedCell&) = delete;

  // A copy; none when poisoned.
  std::optional<T> get() const {
    if constexpr (kLock == SharedCellLock::ReaderWriter) {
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
    return update([&](T& v) { v = std::move(value); });
  }

  // Runs f(value) under the lock; false when poisoned. An exception from f poisons the cell and
  // is not passed on.
  template <class F>
  bool update(F&& f) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return false;
    try {
      f(value_);
    } catch (...) {
      poisoned_ = true;
      return false;
    }
    return true;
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
  mutable Mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace vemra::plugin
