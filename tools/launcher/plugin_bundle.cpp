#include "launcher/plugin_bundle.h"

#include <algorithm>

#include "launcher/file_placement.h"
#include "launcher/launcher_system.h"
#include "launcher/little_endian.h"
#include "utils/bounded_read.h"
#include "utils/native_path.h"

namespace vemra::launcher {
namespace fs = std::filesystem;

namespace {

// The first bytes that are not UTF-8, described by where they start.
std::optional<std::string> utf8_problem(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
    if (ok && len > 1) {
      std::uint32_t cp = c & (0xff >> (len + 1));
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
      static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kMin[len] && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
    }
    if (!ok) return "invalid utf-8 sequence from index " + std::to_string(i);
    i += len;
  }
  return std::nullopt;
}

// Each folder and the file on the way, without following links; missing parts are fine.
Status check_no_links(const fs::path& plugins, std::string_view relative) {
  fs::path p = plugins;
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t slash = relative.find('/', start);
    p /= path_from_utf8(relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    auto kind = inspect_without_following(p);
    if (!kind.ok()) return Error("Cannot inspect Vemra plugin path: " + kind.error().message());
    if (*kind == PathKind::Link) return Error("Cannot unpack Vemra plugins through a symbolic link");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return {};
}

// Through a temporary file: a launcher started at the same moment may be reading or writing it.
Status write_whole(const fs::path& path, std::string_view data, const std::string& prefix) {
  if (auto failed = place_file(path, temporary_beside(path), data, false)) return Error(prefix + failed->error.message());
  return {};
}

}  // namespace

std::string write_bundle(const std::vector<BundleFile>& files) {
  std::string out(kBundleMagic);
  put_u32(out, static_cast<std::uint32_t>(files.size()));
  for (const BundleFile& f : files) {
    put_u32(out, static_cast<std::uint32_t>(f.path.size()));
    put_u64(out, f.data.size());
    out += f.path;
    out += f.data;
  }
  return out;
}

Result<std::vector<BundleFile>> collect_plugin_files(const fs::path& plugins_root) {
  std::vector<BundleFile> files;
  std::error_code ec;
  if (!fs::is_directory(plugins_root, ec)) return files;
  for (fs::recursive_directory_iterator it(plugins_root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path rel = fs::relative(it->path(), plugins_root);
    if (it.depth() == 0 && !it->is_directory()) continue;
    if (!it->is_regular_file() || it->is_symlink()) continue;
    auto data = read_file_limited(it->path(), kMaxBundleFileBytes);
    if (!data.ok()) return std::move(data).error().context("read plugin file " + it->path().string());
    std::string text;
    for (const fs::path& part : rel) {
      auto name = utf8_from_path(part);
      if (!name) return Error("a plugin file's name is not text: " + path_text(it->path()));
      text += (text.empty() ? "" : "/") + *name;
    }
    files.push_back({std::move(text), std::move(data).value()});
  }
  if (ec) return Error::from_errno(ec.value()).context("list plugin folder " + plugins_root.string());
  std::sort(files.begin(), files.end(), [](const BundleFile& a, const BundleFile& b) { return a.path < b.path; });
  return files;
}

Result<std::string_view> read_bundle_bytes(std::string_view bundle, std::size_t& pos, std::size_t count) {
  if (pos > bundle.size() || count > bundle.size() - pos) return Error("The embedded Vemra plugin bundle is truncated");
  std::string_view out = bundle.substr(pos, count);
  pos += count;
  return out;
}

bool is_safe_bundle_path(std::string_view path) {
  if (path.find('\\') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string_view::npos) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

Status unpack_bundle(std::string_view bundle, const fs::path& plugins, std::string_view build_id) {
  std::size_t pos = 0;
  VEMRA_TRY_ASSIGN(std::string_view magic, read_bundle_bytes(bundle, pos, kBundleMagic.size()));
  if (magic != kBundleMagic) return Error("The embedded Vemra plugin bundle has an invalid header");
  VEMRA_TRY_ASSIGN(std::string_view count_bytes, read_bundle_bytes(bundle, pos, 4));
  const std::uint64_t count = get_le(count_bytes);
  if (count > kMaxBundleFiles) return Error("The embedded Vemra plugin bundle has too many files");
  std::error_code ec;
  fs::create_directories(plugins, ec);
  if (ec) return system_error("Cannot create Vemra plugins folder: ", ec);

  const fs::path marker = plugins / kBundleMarkerName;
  auto old_marker = read_file_limited(marker, 4096);
  const bool repair = old_marker.ok() && *old_marker == build_id;

  for (std::uint64_t i = 0; i < count; ++i) {
    VEMRA_TRY_ASSIGN(std::string_view path_len_bytes, read_bundle_bytes(bundle, pos, 4));
    VEMRA_TRY_ASSIGN(std::string_view data_len_bytes, read_bundle_bytes(bundle, pos, 8));
    const std::uint64_t path_len = get_le(path_len_bytes);
    const std::uint64_t data_len = get_le(data_len_bytes);
    if (path_len == 0 || path_len > kMaxBundlePath || data_len > kMaxBundleFileBytes) {
      return Error("The embedded Vemra plugin bundle contains an invalid file entry");
    }
    VEMRA_TRY_ASSIGN(std::string_view path, read_bundle_bytes(bundle, pos, path_len));
    if (auto problem = utf8_problem(path)) return Error("Invalid path in Vemra plugin bundle: " + *problem);
    if (!is_safe_bundle_path(path)) return Error("The embedded Vemra plugin bundle contains an unsafe path");
    const fs::path destination = plugins / path_from_utf8(path);
    VEMRA_TRY_ASSIGN(std::string_view data, read_bundle_bytes(bundle, pos, data_len));
    VEMRA_TRY(check_no_links(plugins, path));
    if (repair && fs::is_regular_file(destination, ec)) continue;
    const fs::path parent = destination.parent_path();
    if (parent.empty()) return Error("Invalid Vemra plugin bundle destination");
    fs::create_directories(parent, ec);
    if (ec) return system_error("Cannot create Vemra plugin folder: ", ec);
    VEMRA_TRY(write_whole(destination, data, "Cannot unpack Vemra plugin file: "));
  }
  if (pos != bundle.size()) return Error("The embedded Vemra plugin bundle has trailing data");
  return write_whole(marker, build_id, "Cannot update Vemra plugin cache: ");
}

}  // namespace vemra::launcher
