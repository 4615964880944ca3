// The process-wide icon state: decoded images and raw image bytes in two bounded caches, and
// the loads in progress, so that an icon many rows ask for at once is loaded once. Loads run
// on background workers only; no two locks are held together and none while loading.
//
// Use: one shared IconLoader (make_icon_loader) for the run; load_icon_image(loader, spec, px)
// from a background job; to_launcher_image() turns the answer into the window's picture type.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/icon.h"
#include "ui/shared/view_records.h"
#include "utils/guarded.h"

namespace vemra::ui {

inline constexpr std::uint64_t kImageCacheBudget = 2 * 1024 * 1024;
inline constexpr std::uint64_t kBytesCacheBudget = 8 * 1024 * 1024;
inline constexpr std::uint64_t kImageFileMaxBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kRemoteIconMaxBytes = 1024 * 1024;
inline constexpr std::uint32_t kMaxIconSize = 128;
inline constexpr std::uint64_t kMaxDecodedPixels = 16 * 1024 * 1024;

// RGBA, 8 bits a channel, rows top to bottom.
struct IconImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const IconImage&) const = default;
};
using SharedIconImage = std::shared_ptr<const IconImage>;
using SharedBytes = std::shared_ptr<const std::string>;

inline std::uint64_t cache_cost(const IconImage& image) { return image.pixels.size(); }
inline std::uint64_t cache_cost(const std::string& bytes) { return bytes.size(); }

// A budgeted map with a lazily compacted recency ring. The caller holds the mutex around calls.
template <class V>
struct IconCache {
  struct Entry {
    std::shared_ptr<const V> value;
    std::uint64_t cost = 0;
    std::uint64_t stamp = 0;
  };
  explicit IconCache(std::uint64_t budget_bytes) : budget(budget_bytes) {}

  std::unordered_map<std::string, Entry> entries;
  std::deque<std::pair<std::string, std::uint64_t>> ring;
  std::uint64_t total = 0;
  std::uint64_t counter = 0;
  std::uint64_t budget;
};
using ImageCache = IconCache<IconImage>;
using BytesCache = IconCache<std::string>;

template <class V>
std::uint64_t next_cache_stamp(IconCache<V>& cache);
template <class V>
void compact_cache_ring(IconCache<V>& cache);
template <class V>
std::shared_ptr<const V> cache_get(IconCache<V>& cache, const std::string& key);
template <class V>
void cache_insert(IconCache<V>& cache, const std::string& key, std::shared_ptr<const V> value);

inline SharedIconImage icon_cache_get(ImageCache& c, const std::string& k) { return cache_get(c, k); }
inline void icon_cache_insert(ImageCache& c, const std::string& k, SharedIconImage v) { cache_insert(c, k, std::move(v)); }
inline SharedBytes image_bytes_cache_get(BytesCache& c, const std::string& k) { return cache_get(c, k); }
inline void image_bytes_cache_insert(BytesCache& c, const std::string& k, SharedBytes v) { cache_insert(c, k, std::move(v)); }

struct InFlightLoad {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  SharedIconImage result;
};

// Origins whose site icon could not be downloaded, with the time of the failure.
using FailedSites = std::map<std::string, std::chrono::steady_clock::time_point>;
using InFlightLoads = std::map<std::string, std::shared_ptr<InFlightLoad>>;

struct IconLoader {
  std::shared_ptr<Guarded<ImageCache>> image_cache;
  std::shared_ptr<Guarded<BytesCache>> bytes_cache;
  std::shared_ptr<Guarded<InFlightLoads>> in_flight;
  std::shared_ptr<Guarded<FailedSites>> failed_sites = std::make_shared<Guarded<FailedSites>>();
};
IconLoader make_icon_loader();
// The image cached under the key, if any; and the caching of one.
SharedIconImage cached_icon_image(const IconLoader& loader, const std::string& key);
void cache_icon_image(const IconLoader& loader, const std::string& key, SharedIconImage image);

// Keys ---------------------------------------------------------------------------------------
std::string normalize_icon_source_path(const std::filesystem::path& path);
// Source path, ":", then "missing" or size ":" modification nanoseconds.
std::string normalize_icon_path(const std::filesystem::path& path);
std::string icon_cache_key(const IconSpec& spec);
bool icon_key_size_independent(const IconSpec& spec);
std::string sized_icon_cache_key(const std::string& key, std::uint32_t size, bool size_independent);

// One load per full key at a time: the first caller loads (claimed), later ones wait for it.
struct InFlightClaim {
  std::shared_ptr<InFlightLoad> slot;
  bool loader = false;
};
InFlightClaim claim_in_flight(const IconLoader& loader, const std::string& key);
void complete_in_flight(const IconLoader& loader, const std::string& key, const InFlightClaim& claim,
                        SharedIconImage result);
SharedIconImage wait_in_flight_icon(InFlightLoad& load);
// The image under the full key: a cache hit, the answer of a load already running, or what
// `load` gives (cached when there is one). One load per key at a time.
SharedIconImage load_once(const IconLoader& loader, const std::string& key,
                          const std::function<std::optional<IconImage>()>& load);

// Loading ------------------------------------------------------------------------------------
SharedIconImage load_icon_image(const IconLoader& loader, const IconSpec& spec, std::uint32_t size);
std::optional<IconImage> load_icon_by_kind(const IconSpec& spec, std::uint32_t size, Guarded<BytesCache>& bytes_cache);
SharedBytes read_image_file_cached(const std::filesystem::path& path, Guarded<BytesCache>& bytes_cache);
std::optional<IconImage> rasterize_svg(std::string_view document, std::uint32_t size);
std::optional<IconImage> decode_raster_image(std::string_view bytes, std::uint32_t size);
std::optional<IconImage> render_svg_glyph(std::string_view name, std::uint32_t size);
// The shell icon of a path as an IconImage.
std::optional<IconImage> shell_icon(std::string_view path, bool by_type_only, std::uint32_t size = 32);

// The window's picture of an icon; null for none.
LauncherImage to_launcher_image(const SharedIconImage& image);

}  // namespace vemra::ui
