// The names that a program's version resource gives it, with a process-wide cache keyed by the
// file's state, and the key used by the per-file information caches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::platform {

inline constexpr std::size_t kMaxVersionNames = 32;
inline constexpr std::size_t kMaxVersionNameChars = 256;
inline constexpr std::size_t kVersionCacheEntries = 512;

struct VersionNames {
  std::vector<std::string> descriptions;   // distinct "FileDescription" values
  std::vector<std::string> product_names;  // distinct "ProductName" values
  bool operator==(const VersionNames&) const = default;
};

// The distinct values of one string over the resource's translations (the first 32 pairs of
// "\VarFileInfo\Translation", else 0409/04B0 and 0409/04E4), trimmed, at most 32.
std::vector<std::string> read_version_string(const std::vector<std::uint8_t>& block, std::string_view name,
                                             bool limit_length);

// Appends the trimmed text unless it is empty, longer than 256 characters, already there
// (ignoring ASCII case) or the list holds 32 texts.
void add_unique_name(std::vector<std::string>& list, std::string_view text);

// The names of an ".exe" file (any case); an empty record for other files or when nothing is
// found. Never fails; answers from the cache while the file is unchanged.
VersionNames read_version_description(const std::filesystem::path& path);

// Lower-cased path, "|", size, "|", modification time in nanoseconds since 1970; the path
// alone when the file's metadata cannot be read.
std::string file_info_cache_key(const std::filesystem::path& path);

}  // namespace vemra::platform
