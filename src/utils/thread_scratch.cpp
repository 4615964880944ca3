#include "utils/thread_scratch.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <exception>

namespace vemra::detail {

unsigned long new_scratch_slot(ScratchDeleter deleter) {
  // x64 has one calling convention, so the deleter is the callback the system calls.
  const DWORD slot = FlsAlloc(reinterpret_cast<PFLS_CALLBACK_FUNCTION>(deleter));
  if (slot == FLS_OUT_OF_INDEXES) {
    std::fputs("vemra: no fiber-local storage slot is left\n", stderr);
    std::terminate();
  }
  return slot;
}

void* scratch_in(unsigned long slot) { return FlsGetValue(slot); }

void set_scratch(unsigned long slot, void* value) { FlsSetValue(slot, value); }

}  // namespace vemra::detail
#endif
