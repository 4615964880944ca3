// The error stream as the threads share it.
#pragma once

#include <string_view>

namespace vemra {

// Writes the text (usually one whole line, newline included) in a single call and flushes it, so
// that lines of different threads do not mix.
void write_error_line(std::string_view line);

}  // namespace vemra
