// Handing freed heap memory back to the system.
#pragma once

namespace vemra::platform {

// Returns the free pages of the C heap to the system. The allocator keeps what a burst of
// work (the application index loaded and merged) freed; a program that stays resident for days
// would hold it for good. Takes a few milliseconds on a large heap; call it off the event loop.
void release_free_memory();

}  // namespace vemra::platform
