#include "platform/version_info.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "utils/text.h"
#include "utils/native_path.h"
#include "utils/unicode.h"
#include "utils/utf8.h"
#include "platform/pe_version.h"

namespace vemra::platform {

namespace {

constexpr std::size_t kMaxTranslations = 32;

std::size_t code_points(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

bool contains_ignore_case(const std::vector<std::string>& list, std::string_view text) {
  for (const auto& s : list) {
    if (equals_ignore_ascii_case(s, text)) return true;
  }
  return false;
}

struct Translation {
  std::uint16_t language;
  std::uint16_t code_page;
};

std::vector<Translation> translations(const std::vector<std::uint8_t>& block) {
  std::vector<Translation> out;
  if (auto v = query_version_value(block, "\\VarFileInfo\\Translation"); v && !v->is_text) {
    const std::size_t pairs = std::min(v->length / 4, kMaxTranslations);
    for (std::size_t i = 0; i < pairs; ++i) {
      const std::uint8_t* p = block.data() + v->offset + i * 4;
      out.push_back({static_cast<std::uint16_t>(p[0] | (p[1] << 8)), static_cast<std::uint16_t>(p[2] | (p[3] << 8))});
    }
  }
  if (out.empty()) out = {{0x0409, 0x04B0}, {0x0409, 0x04E4}};
  return out;
}

struct VersionCache {
  std::mutex mutex;
  std::unordered_map<std::string, VersionNames> entries;
};

VersionCache& version_cache() {
  static VersionCache cache;
  return cache;
}

}  // namespace

std::vector<std::string> read_version_string(const std::vector<std::uint8_t>& block, std::string_view name,
                                             bool limit_length) {
  std::vector<std::string> out;
  for (const auto& t : translations(block)) {
    const std::string table = hex_of_value(t.language, 4) + hex_of_value(t.code_page, 4);
    const auto v = query_version_value(block, "\\StringFileInfo\\" + table + "\\" + std::string(name));
    if (!v) continue;
    const auto text = std::string(trim_view(utf16le_to_utf8(block.data() + v->offset, v->length)));
    if (text.empty() || (limit_length && code_points(text) > kMaxVersionNameChars) || contains_ignore_case(out, text))
      continue;
    out.push_back(text);
    if (out.size() == kMaxVersionNames) break;
  }
  return out;
}

void add_unique_name(std::vector<std::string>& list, std::string_view text) {
  const auto t = trim_view(text);
  if (list.size() >= kMaxVersionNames || t.empty() || code_points(t) > kMaxVersionNameChars ||
      contains_ignore_case(list, t))
    return;
  list.emplace_back(t);
}

VersionNames read_version_description(const std::filesystem::path& path) {
  auto ext = path.extension().string();
  if (!equals_ignore_ascii_case(ext, ".exe")) return {};
  const auto key = file_info_cache_key(path);
  auto& cache = version_cache();
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
  }
  // The file is read without the lock, so two threads may both read it; the later one wins.
  VersionNames names;
  if (const auto block = read_file_version_info(path)) {
    for (const auto& d : read_version_string(*block, "FileDescription", true)) add_unique_name(names.descriptions, d);
    for (const auto& p : read_version_string(*block, "ProductName", true)) {
      if (names.descriptions.size() + names.product_names.size() > kMaxVersionNames - 1) break;
      add_unique_name(names.product_names, p);
    }
  }
  std::lock_guard lock(cache.mutex);
  if (cache.entries.size() >= kVersionCacheEntries) cache.entries.clear();
  cache.entries[key] = names;
  return names;
}

std::string file_info_cache_key(const std::filesystem::path& path) {
  auto key = unicode_lower(path_text(path));
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return key;
  const auto size = std::filesystem::is_regular_file(status) ? std::filesystem::file_size(path, ec) : 0;
  if (ec) return key;
  const auto mtime = std::filesystem::last_write_time(path, ec);
  if (ec) return key;
  const auto since_epoch = std::chrono::file_clock::to_sys(mtime).time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return key + "|" + std::to_string(size) + "|" + std::to_string(ns < 0 ? 0 : ns);
}

}  // namespace vemra::platform
