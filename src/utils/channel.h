// Unbounded multi-producer single-consumer channel.
//
// Sending never blocks and fails only when the receiver is gone. Receiving reports
// `Disconnected` once every sender is gone and nothing is left to take, so a consumer loop ends
// by itself when its producers end. A blocking receive can also be cut short by a stop token or
// by the receiver's interrupter, which lets an owner join a consumer thread whose producers are
// still alive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace vemra {

enum class RecvStatus { Item, Timeout, Disconnected, Stopped };

template <class T>
struct Received {
  RecvStatus status = RecvStatus::Disconnected;
  std::optional<T> item;  // set when status is Item

  explicit operator bool() const { return status == RecvStatus::Item; }
};

namespace detail {

template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable_any ready;
  std::deque<T> items;
  std::size_t senders = 0;
  bool receiver_alive = true;
  bool interrupted = false;  // set for good by ReceiveInterrupter
};

}  // namespace detail

template <class T>
class Receiver;

// Ends the receiver's blocking receives for good (they answer Stopped once nothing is queued),
// from any thread. The flag is set under the channel lock and the waiter's predicate reads it,
// so the wake-up cannot be lost. Owners that stop a consumer thread use this rather than a stop
// token: unregistering the stop callback behind a token-interrupted wait while request_stop runs
// it waits on a semaphore whose wake-up the Windows toolchain can lose, hanging the consumer.
template <class T>
class ReceiveInterrupter {
 public:
  ReceiveInterrupter() = default;  // interrupts nothing

  void interrupt() const {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->interrupted = true;
    }
    state_->ready.notify_all();
  }

 private:
  friend class Receiver<T>;
  explicit ReceiveInterrupter(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Sender {
 public:
  Sender() = default;  // an empty sender: every send fails
  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { reset(); }

  // Queues the item; false when the receiver is gone (the item is dropped).
  bool send(T item) const {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->items.push_back(std::move(item));
    }
    state_->ready.notify_one();
    return true;
  }

  bool valid() const { return state_ != nullptr; }

  // Drops this share; the receiver sees Disconnected once the last share is gone.
  void reset() {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->ready.notify_all();
    state_.reset();
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;  // an empty receiver: always Disconnected
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Blocks until an item arrives, every sender is gone, or `stop` is requested.
  Received<T> recv(std::stop_token stop = {}) {
    if (!state_) return {};
    std::unique_lock lock(state_->mutex);
    // Without a token that can stop, the plain wait keeps clear of the stop-callback hazard.
    if (stop.stop_possible()) {
      state_->ready.wait(lock, stop, [&] { return wakes(); });
    } else {
      state_->ready.wait(lock, [&] { return wakes(); });
    }
    return take(lock, stopped(stop) ? RecvStatus::Stopped : RecvStatus::Disconnected);
  }

  // As recv, but gives up after `timeout` with Timeout.
  template <class Rep, class Period>
  Received<T> recv_timeout(std::chrono::duration<Rep, Period> timeout, std::stop_token stop = {}) {
    if (!state_) return {};
    std::unique_lock lock(state_->mutex);
    const bool woke = stop.stop_possible() ? state_->ready.wait_for(lock, stop, timeout, [&] { return wakes(); })
                                           : state_->ready.wait_for(lock, timeout, [&] { return wakes(); });
    if (!woke || stopped(stop)) return take(lock, stopped(stop) ? RecvStatus::Stopped : RecvStatus::Timeout);
    return take(lock, RecvStatus::Disconnected);
  }

  // Never blocks: an item, Timeout when none is waiting, or Disconnected.
  Received<T> try_recv() {
    if (!state_) return {};
    std::unique_lock lock(state_->mutex);
    return take(lock, state_->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Timeout);
  }

  bool valid() const { return state_ != nullptr; }

  // A handle that ends this receiver's waits; it stays usable after the receiver has moved.
  ReceiveInterrupter<T> interrupter() const { return ReceiveInterrupter<T>(state_); }

  // Drops the receiving side: later sends fail and queued items are released.
  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->items);
    }
    state_.reset();
    // `dropped` is destroyed here, outside the lock: items may own anything.
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  // Both read under the channel lock.
  bool wakes() const { return !state_->items.empty() || state_->senders == 0 || state_->interrupted; }
  bool stopped(const std::stop_token& stop) const { return state_->interrupted || stop.stop_requested(); }

  Received<T> take(std::unique_lock<std::mutex>&, RecvStatus otherwise) {
    Received<T> r;
    if (!state_->items.empty()) {
      r.status = RecvStatus::Item;
      r.item.emplace(std::move(state_->items.front()));
      state_->items.pop_front();
    } else {
      r.status = otherwise;
    }
    return r;
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace vemra
