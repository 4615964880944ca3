/*
 * Compares and hashes paths by their components, and converts them to text. Equality and hashing
 * both walk a path through Components, so they agree on what counts as the same path; a change to
 * that walk changes both. The UTF-8 checks all rest on utf8_from_path, which gives no value for a
 * path without a valid text form.
 */
#include "core/model/path.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/model/debug_text.h"
#include "core/model/utf8.h"
#include "utils/errors.h"

#include "utils/native_path.h"

namespace vemra {
namespace {

#if defined(_WIN32)
constexpr bool kBackslashSeparates = true;
#else
constexpr bool kBackslashSeparates = false;
#endif

using NativeChar = std::filesystem::path::value_type;
using NativeView = std::basic_string_view<NativeChar>;

bool is_separator(NativeChar c) { return c == '/' || (kBackslashSeparates && c == '\\'); }

// Walks the components of a native path the way path equality sees them.
class Components {
 public:
  // root_ is 0 for a relative path, 1 after a leading separator and 2 for a network path, so "/a"
  // and "a" differ though their components match.
  explicit Components(NativeView s) : s_(s) {
    if (!s_.empty() && is_separator(s_[0])) {
      root_ = 1;
      pos_ = 1;
      // On Windows "\\server\share" names a network share, not the root of the drive.
      if (kBackslashSeparates && s_.size() > 1 && is_separator(s_[1])) root_ = 2;
    }
  }
  int root() const { return root_; }

  // Next component, or false at the end.
  bool next(NativeView& out) {
    // Loops so that skipped parts never reach the caller: "/a//b/./c/" yields a, b, c.
    while (true) {
      while (pos_ < s_.size() && is_separator(s_[pos_])) ++pos_;
      if (pos_ >= s_.size()) return false;
      std::size_t end = pos_;
      while (end < s_.size() && !is_separator(s_[end])) ++end;
      NativeView part = s_.substr(pos_, end - pos_);
      // True only when the part starts at index 0: the dot of "./a" is kept, that of "/./a" starts
      // at 1 and is dropped.
      const bool first = pos_ == 0;
      pos_ = end;
      // A leading "." of a relative path is kept; every other "." is nothing.
      if (part.size() == 1 && part[0] == '.' && !first) continue;
      out = part;
      return true;
    }
  }

 private:
  NativeView s_;
  std::size_t pos_ = 0;
  int root_ = 0;
};

}  // namespace

bool operator==(const Path& a, const Path& b) { return path_equal(a.path_, b.path_); }

bool path_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  const NativeView sa = a.native();
  const NativeView sb = b.native();
  // Identical text needs no walk.
  if (sa == sb) return true;
  Components ca(sa), cb(sb);
  if (ca.root() != cb.root()) return false;
  NativeView pa, pb;
  while (true) {
    const bool ha = ca.next(pa);
    const bool hb = cb.next(pb);
    // One path ended before the other, as with "a/b" and "a".
    if (ha != hb) return false;
    if (!ha) return true;
    if (pa != pb) return false;
  }
}

// Mixes in the root and then each component, never the raw text, so "a//b/" and "a/b" hash alike,
// as equality demands.
std::size_t path_hash(const std::filesystem::path& path) {
  Components c(path.native());
  std::size_t h = static_cast<std::size_t>(c.root()) * 0x9e3779b97f4a7c15ULL;
  NativeView part;
  while (c.next(part)) {
    h ^= std::hash<NativeView>{}(part) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

#if defined(_WIN32)
std::filesystem::path path_from_text(std::string_view text) { return path_from_utf8(text); }

std::string native_path_text(const std::filesystem::path& path) { return path_text(path); }
#endif

bool path_is_valid_utf8(const std::filesystem::path& path) { return utf8_from_path(path).has_value(); }

Result<std::string> path_to_utf8(const std::filesystem::path& path) {
  std::optional<std::string> text = utf8_from_path(path);
  if (!text) return errors::path_invalid_utf8();
  return std::move(*text);
}

bool accept_scanned_path(const std::filesystem::path& path, std::string_view what) {
  if (path_is_valid_utf8(path)) return true;
  // The environment is consulted only for a refused path.
  if (std::getenv("VEMRA_PROVIDER_DEBUG") != nullptr || std::getenv("VEMRA_ALL_PROVIDER_DEBUG") != nullptr) {
    std::string line = "[provider] skipped ";
    line += what;
    line += " with a name that is not valid UTF-8: ";
    append_debug_quoted(line, native_path_text(path));
    line += '\n';
    std::fputs(line.c_str(), stderr);
  }
  return false;
}

}  // namespace vemra
