// Text that enters a record from outside (window titles, file contents, file names) must be
// valid UTF-8, or a file holding the record could not be read back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utils/utf8.h"

namespace vemra {

// Every maximal ill-formed subpart becomes one U+FFFD; valid text comes back unchanged.
inline std::string sanitize_utf8(std::string_view text) { return utf8_lossy(text); }

// In place; allocates nothing when the text is already valid.
inline void sanitize_utf8_in_place(std::string& text) {
  if (!is_valid_utf8(text)) text = utf8_lossy(text);
}

// Repairs what a writer appended to `out` from `from` on. JSON escaping touches only ASCII, so
// a text that was not valid UTF-8 reaches the output unchanged; replacing its bad sequences
// there gives the same bytes as repairing each text before writing it.
inline void repair_written_text(std::string& out, std::size_t from) {
  const std::string_view tail = std::string_view(out).substr(from);
  if (is_valid_utf8(tail)) return;
  std::string fixed = utf8_lossy(tail);
  out.resize(from);
  out += fixed;
}

}  // namespace vemra
