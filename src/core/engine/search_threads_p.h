// Helper threads that one search over a large index splits its matching across.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace vemra::engine {

// At most this many helpers ("vemra-search") besides the searching thread itself.
inline constexpr std::size_t kSearchHelpers = 3;
// A helper without work for this long exits; the next large search starts it again, so an
// idle program keeps no helper.
inline constexpr std::chrono::milliseconds kSearchHelperIdle{2000};

// The cores this process may run on (at least 1): a search splits no further.
std::size_t available_cores();

// Runs piece(0) .. piece(count - 1), each once, and returns when all have returned. The
// calling thread takes pieces itself, so the call never waits for a helper that is busy with
// another search: it only waits for the pieces that helpers have already begun.
void run_search_pieces(std::size_t count, const std::function<void(std::size_t)>& piece);

}  // namespace vemra::engine
