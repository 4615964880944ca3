// The scheduling priority of the calling thread.
#pragma once

namespace vemra {

// Makes the calling thread yield the processor to the other threads of normal priority (nice 19
// on Linux, the lowest thread priority on Windows). It lasts for the thread's life; failures are
// ignored, the priority being a courtesy only.
void lower_current_thread_priority();

}  // namespace vemra
