/*
 * Hands the bytes to stderr by length, adding no newline.
 */
#include "utils/error_stream.h"

#include <cstdio>

namespace vemra {

void write_error_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vemra
