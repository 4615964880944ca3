// One running application per user: the first run holds a system-wide guard until it ends; a
// later run finds the guard taken and leaves at once without signalling the first.
#pragma once

#include <cstdint>
#include <optional>

#include "utils/result.h"

namespace vemra {

// Holds the guard; releasing it (or the process ending) lets the next instance start.
class SingleInstance {
 public:
  SingleInstance(SingleInstance&& other) noexcept : handle_(other.handle_), scope_(other.scope_), held_(other.held_) {
    other.held_ = false;
  }
  SingleInstance& operator=(SingleInstance&& other) noexcept {
    if (this != &other) {
      release();
      handle_ = other.handle_;
      scope_ = other.scope_;
      held_ = other.held_;
      other.held_ = false;
    }
    return *this;
  }
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance() { release(); }

 private:
  friend Result<std::optional<SingleInstance>> acquire_single_instance();
  explicit SingleInstance(std::intptr_t handle, std::intptr_t scope = 0) : handle_(handle), scope_(scope), held_(true) {}
  void release();  // per platform: closes the lock file or the mutex handle (and its namespace)

  std::intptr_t handle_ = 0;
  std::intptr_t scope_ = 0;  // Windows: the private namespace that holds the mutex, when there is one
  bool held_ = false;
};

// The guard, or nothing when another instance holds it. Windows: the mutex "SingleInstance" in
// the private namespace "Vemra" whose boundary holds the user's SID, owned by and open to that
// user only, so no other account can create it first; where private namespaces are missing,
// "Local\Vemra.SingleInstance.<SID>" with the same security, and a mutex of that name owned by
// someone else is an error rather than a running instance. Linux: an exclusive flock on
// "Vemra.SingleInstance.lock" in
// $XDG_RUNTIME_DIR (else in a private folder "vemra-<uid>" under $TMPDIR or /tmp), opened
// close-on-exec so that programs the application starts do not keep it.
Result<std::optional<SingleInstance>> acquire_single_instance();

}  // namespace vemra
