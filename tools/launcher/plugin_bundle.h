// The built-in plugin bundle the launcher carries: "VEPLUG01", a file count, then entries of
// path length, data length, path and data, all integers little-endian.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace vemra::launcher {

inline constexpr std::string_view kBundleMagic = "VEPLUG01";
inline constexpr std::uint32_t kMaxBundleFiles = 4096;
inline constexpr std::uint32_t kMaxBundlePath = 4096;
inline constexpr std::uint64_t kMaxBundleFileBytes = 67108864;
inline constexpr const char* kBundleMarkerName = ".vemra-bundle-build-id";

struct BundleFile {
  std::string path;  // "weather/main.lua"
  std::string data;
  bool operator==(const BundleFile&) const = default;
};

std::string write_bundle(const std::vector<BundleFile>& files);

// The bundle of every regular file below the plugin folders of `plugins_root` (its direct
// subfolders; files beside them are not plugins), in path order.
Result<std::vector<BundleFile>> collect_plugin_files(const std::filesystem::path& plugins_root);

// The next `count` bytes at `pos`, advancing it.
Result<std::string_view> read_bundle_bytes(std::string_view bundle, std::size_t& pos, std::size_t count);

// A path the bundle may name: "/"-separated, no empty, "." or ".." component, no ":" or "\".
bool is_safe_bundle_path(std::string_view path);

// Unpacks into `plugins`: every file when the folder's marker differs from `build_id`, only
// missing ones when it matches; never through a link; the marker last.
Status unpack_bundle(std::string_view bundle, const std::filesystem::path& plugins, std::string_view build_id);

}  // namespace vemra::launcher
