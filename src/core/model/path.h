// A file-system path as the records hold it: the native form, compared as a path.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace vemra {

// Native path (bytes on Linux, UTF-16 on Windows). Two paths are equal when they are equal
// component by component: repeated and trailing separators and "." components after the first do
// not count; the components compare exactly, letter case included. On Linux only "/" separates;
// on Windows "\\" and "/" alike, and a leading pair of them starts a network path.
#if defined(_WIN32)
// UTF-8 text to the native UTF-16 path (the narrow path constructors take the ANSI code page).
std::filesystem::path path_from_text(std::string_view text);
#endif

class Path {
 public:
  Path() = default;
  Path(std::filesystem::path path) : path_(std::move(path)) {}  // NOLINT: a path is a path
#if defined(_WIN32)
  Path(std::string_view text) : path_(path_from_text(text)) {}  // NOLINT
  Path(const std::string& text) : path_(path_from_text(text)) {}  // NOLINT
  Path(const char* text) : path_(path_from_text(text)) {}  // NOLINT
#else
  Path(std::string text) : path_(std::move(text)) {}           // NOLINT
  Path(std::string_view text) : path_(std::string(text)) {}    // NOLINT
  Path(const char* text) : path_(text) {}                      // NOLINT
#endif

  const std::filesystem::path& fs() const { return path_; }
  const std::filesystem::path::string_type& native() const { return path_.native(); }
  bool empty() const { return path_.empty(); }

  friend bool operator==(const Path& a, const Path& b);

 private:
  std::filesystem::path path_;
};

bool path_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// Consistent with path equality, for maps keyed by path.
std::size_t path_hash(const std::filesystem::path& path);

// Whether the path has a text form that can be stored (valid UTF-8 on Linux).
bool path_is_valid_utf8(const std::filesystem::path& path);

// The path's text for messages and traces: its bytes on Linux; on Windows its UTF-8 form, with
// U+FFFD for an unpaired surrogate.
#if defined(_WIN32)
std::string native_path_text(const std::filesystem::path& path);
#else
inline const std::string& native_path_text(const std::filesystem::path& path) { return path.native(); }
#endif

// The path's UTF-8 text, or the error "path contains invalid UTF-8 characters".
Result<std::string> path_to_utf8(const std::filesystem::path& path);

// For scanners at the platform boundary: a file whose name is not valid UTF-8 is legal on Linux
// but can never be stored in the history or the index cache. Answers false for such a path and
// prints "[provider] skipped <what> with a name that is not valid UTF-8: <escaped path>" on the
// error stream when VEMRA_PROVIDER_DEBUG or VEMRA_ALL_PROVIDER_DEBUG is set.
bool accept_scanned_path(const std::filesystem::path& path, std::string_view what = "file");

}  // namespace vemra

template <>
struct std::hash<vemra::Path> {
  std::size_t operator()(const vemra::Path& p) const noexcept { return vemra::path_hash(p.fs()); }
};
