#include "platform/free_memory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vemra::platform {

void release_free_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
  // The Windows heap gives back decommitted pages by itself.
}

void use_one_heap_arena() {
#if defined(__GLIBC__)
  ::mallopt(M_ARENA_MAX, 1);
#endif
  // The Windows process heap is one heap already.
}

}  // namespace vemra::platform
