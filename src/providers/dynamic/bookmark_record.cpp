#include "providers/dynamic/bookmark_record.h"

#include <system_error>

#include "utils/native_path.h"
#include "utils/url/url.h"

namespace vemra::bookmarks {

namespace fs = std::filesystem;

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

Result<std::uint64_t> regular_file_size(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) return Error(ec.message() + ": " + path_text(path));
  if (!fs::is_regular_file(status)) return Error("not a regular file: " + path_text(path));
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return Error(ec.message() + ": " + path_text(path));
  return static_cast<std::uint64_t>(size);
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
