// Handing freed heap memory back to the system.
#pragma once

namespace vemra::platform {

// Returns the free pages of the C heap to the system. The allocator keeps what a burst of
// work (the application index loaded and merged) freed; a program that stays resident for days
// would hold it for good. Takes a few milliseconds on a large heap; call it off the event loop.
void release_free_memory();

// Makes every thread allocate from one heap. The C library otherwise gives each busy thread an
// arena of its own; what the index building freed stays behind, pinned page by page by the few
// small blocks that live on, in each of them. Call it before the first thread starts.
void use_one_heap_arena();

}  // namespace vemra::platform
