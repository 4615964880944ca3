// A reader-writer lock. On Windows it is the system's slim reader-writer lock: the tool chain's
// std::shared_mutex sits on its threads library's reader-writer lock, which loses updates when
// threads write and read at once.
#pragma once

#include <shared_mutex>

namespace vemra {

#ifdef _WIN32
class SharedMutex {
 public:
  SharedMutex() = default;
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();
  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  // An SRWLOCK, which is one pointer and starts as all zero.
  void* lock_ = nullptr;
};
#else
using SharedMutex = std::shared_mutex;
#endif

}  // namespace vemra
