#include "platform/free_memory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__) || defined(_WIN32)
#include <malloc.h>
#endif

namespace vemra::platform {

void release_free_memory() {
#if defined(__GLIBC__)
  // Also the free pages between live blocks, which the allocator's own trimming of the heap's
  // top never reaches.
  ::malloc_trim(0);
#elif defined(_WIN32)
  // Coalesces the C runtime's heap and decommits its large free blocks.
  (void)::_heapmin();
#endif
}

void use_one_heap_arena() {
#if defined(__GLIBC__)
  ::mallopt(M_ARENA_MAX, 1);
#endif
  // The Windows process heap is one heap already.
}

}  // namespace vemra::platform
