#include "core/model/path.h"

#include <cstdio>
#include <cstdlib>

#include "core/model/debug_text.h"
#include "core/model/utf8.h"
#include "utils/errors.h"

namespace vemra {
namespace {

// Walks the components of a native path the way path equality sees them.
class Components {
 public:
  explicit Components(std::string_view s) : s_(s) {
    if (!s_.empty() && s_[0] == '/') {
      rooted_ = true;
      pos_ = 1;
    }
  }
  bool rooted() const { return rooted_; }

  // Next component, or false at the end.
  bool next(std::string_view& out) {
    while (true) {
      while (pos_ < s_.size() && s_[pos_] == '/') ++pos_;
      if (pos_ >= s_.size()) return false;
      std::size_t end = s_.find('/', pos_);
      if (end == std::string_view::npos) end = s_.size();
      std::string_view part = s_.substr(pos_, end - pos_);
      const bool first = pos_ == 0;
      pos_ = end;
      // A leading "." of a relative path is kept; every other "." is nothing.
      if (part == "." && !first) continue;
      out = part;
      return true;
    }
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  bool rooted_ = false;
};

}  // namespace

bool operator==(const Path& a, const Path& b) { return path_equal(a.path_, b.path_); }

bool path_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string_view sa = a.native();
  const std::string_view sb = b.native();
  if (sa == sb) return true;
  Components ca(sa), cb(sb);
  if (ca.rooted() != cb.rooted()) return false;
  std::string_view pa, pb;
  while (true) {
    const bool ha = ca.next(pa);
    const bool hb = cb.next(pb);
    if (ha != hb) return false;
    if (!ha) return true;
    if (pa != pb) return false;
  }
}

std::size_t path_hash(const std::filesystem::path& path) {
  Components c(path.native());
  std::size_t h = c.rooted() ? 0x9e3779b97f4a7c15ULL : 0;
  std::string_view part;
  while (c.next(part)) {
    h ^= std::hash<std::string_view>{}(part) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

bool path_is_valid_utf8(const std::filesystem::path& path) { return is_valid_utf8(path.native()); }

Result<std::string> path_to_utf8(const std::filesystem::path& path) {
  if (!path_is_valid_utf8(path)) return errors::path_invalid_utf8();
  return path.native();
}

bool accept_scanned_path(const std::filesystem::path& path, std::string_view what) {
  if (path_is_valid_utf8(path)) return true;
  if (std::getenv("VEMRA_PROVIDER_DEBUG") != nullptr || std::getenv("VEMRA_ALL_PROVIDER_DEBUG") != nullptr) {
    std::string line = "[provider] skipped ";
    line += what;
    line += " with a name that is not valid UTF-8: ";
    append_debug_quoted(line, path.native());
    line += '\n';
    std::fputs(line.c_str(), stderr);
  }
  return false;
}

}  // namespace vemra
