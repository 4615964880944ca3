// Per-thread objects that are destroyed when their thread ends.
//
// On Windows the toolchain emulates thread-local storage, and a thread's emulated block can be
// freed before the destructors of its thread_local objects run, which then destroy freed memory.
// There the object lives on the heap behind a fiber-local slot, whose callback deletes it when the
// thread ends; elsewhere it is a plain thread_local.
#pragma once

namespace vemra {
namespace detail {
#ifdef _WIN32
using ScratchDeleter = void (*)(void*);
unsigned long new_scratch_slot(ScratchDeleter deleter);
void* scratch_in(unsigned long slot);
void set_scratch(unsigned long slot, void* value);
#endif
}  // namespace detail

// The calling thread's `T`, value-initialised on its first use; `Tag` tells apart two uses of one
// type.
template <class T, class Tag = T>
T& thread_scratch() {
#ifdef _WIN32
  static const unsigned long slot = detail::new_scratch_slot([](void* p) { delete static_cast<T*>(p); });
  void* p = detail::scratch_in(slot);
  if (!p) {
    p = new T{};
    detail::set_scratch(slot, p);
  }
  return *static_cast<T*>(p);
#else
  thread_local T value{};
  return value;
#endif
}

}  // namespace vemra
