#include "providers/dynamic/bookmark_record.h"

#include <sys/stat.h>

#include <cerrno>

#include "utils/url/url.h"
#include "utils/utf8.h"

namespace vemra::bookmarks {

namespace fs = std::filesystem;

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

Result<std::uint64_t> regular_file_size(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Error::from_errno(errno);
  if (!S_ISREG(info.st_mode)) return Error("not a regular file: " + utf8_lossy(path.native()));
  return static_cast<std::uint64_t>(info.st_size);
}

std::string clip_text(std::string_view text) {
  if (text.size() <= kMaxBookmarkTextBytes) return std::string(text);
  std::size_t end = kMaxBookmarkTextBytes;
  while (end > 0 && is_continuation(text[end])) --end;
  return std::string(text.substr(0, end));
}

bool is_bookmark_url(std::string_view url) {
  if (url.size() > kMaxBookmarkUrlBytes) return false;
  const auto parsed = parse_url(url);
  return parsed && (parsed->scheme == "http" || parsed->scheme == "https") && parsed->has_host &&
         !parsed->host.empty();
}

}  // namespace vemra::bookmarks
