// One bookmark as both browser readers give it, and the rules they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace vemra::bookmarks {

struct BrowserBookmark {
  std::string title;
  std::string url;
  std::string folder_path;
  std::string source;
  friend bool operator==(const BrowserBookmark&, const BrowserBookmark&) = default;
};

using BookmarkList = std::vector<BrowserBookmark>;

inline constexpr std::size_t kMaxBookmarkUrlBytes = 16384;
inline constexpr std::size_t kMaxBookmarkTextBytes = 4096;

// A regular file's size. A missing file, a folder or a pipe fails: opening a pipe would block
// the load job for good.
Result<std::uint64_t> regular_file_size(const std::filesystem::path& path);

// The longest prefix of at most 4096 bytes that ends on a character boundary.
std::string clip_text(std::string_view text);

// The bookmark URL rule of both readers: at most 16384 bytes, parses, http or https, has a host.
bool is_bookmark_url(std::string_view url);

}  // namespace vemra::bookmarks
