#include "ui/launcher/icon_cache.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include "platform/shell_icon.h"
#include "utils/bounded_read.h"
#include "utils/http/http_client.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace vemra::ui {
namespace {

std::string lower_full(std::string_view text) {
  // Full Unicode lower-casing of the path text.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

struct FileStamp {
  std::uint64_t size = 0;
  std::string mtime;  // nanoseconds since 1970, "" before it
};

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return std::nullopt;
  FileStamp stamp;
  if (std::filesystem::is_regular_file(status)) {
    stamp.size = std::filesystem::file_size(path, ec);
    if (ec) stamp.size = 0;
  }
  const auto time = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  const auto since_epoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  if (ns >= 0) stamp.mtime = std::to_string(ns);
  return stamp;
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(native_path_text(path)); }

bool has_svg_extension(const std::filesystem::path& path) {
  return ascii_lower(path_text(path.extension())) == ".svg";
}

IconImage from_qimage(const QImage& source) {
  const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
  IconImage out;
  out.width = static_cast<std::uint32_t>(rgba.width());
  out.height = static_cast<std::uint32_t>(rgba.height());
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int y = 0; y < rgba.height(); ++y) {
    std::copy_n(rgba.constScanLine(y), static_cast<std::size_t>(out.width) * 4,
                out.pixels.data() + static_cast<std::size_t>(y) * out.width * 4);
  }
  return out;
}

std::optional<IconImage> from_rgba(std::optional<platform::RgbaImage> image) {
  if (!image || image->width == 0 || image->height == 0) return std::nullopt;
  return IconImage{std::move(image->pixels), image->width, image->height};
}

SharedBytes fetch_remote_bytes(Guarded<BytesCache>& bytes_cache, const std::string& key, const std::string& url) {
  SharedBytes hit;
  bytes_cache.with([&](BytesCache& cache) { hit = image_bytes_cache_get(cache, key); });
  if (hit) return hit;
  auto body = http::http_get_text_limited(url, kRemoteIconMaxBytes);
  if (!body) return nullptr;
  auto bytes = std::make_shared<const std::string>(std::move(*body));
  bytes_cache.with([&](BytesCache& cache) { image_bytes_cache_insert(cache, key, bytes); });
  return bytes;
}

// The glyph drawings: square documents of the named view box and colours.
struct GlyphArt {
  std::string_view name;
  std::string_view svg;
};

constexpr GlyphArt kGlyphArt[] = {
    {"book",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="1em" height="1em" viewBox="0 0 48 48"><path fill="#5C6BC0" d="M8 6h26a4 4 0 0 1 4 4v32H12a4 4 0 0 1-4-4z"/><path fill="#7986CB" d="M12 38h26v4H12a2 2 0 0 1 0-4z"/><path fill="#FFB74D" d="M28 6h6v14l-3-2-3 2z"/></svg>)"},
    {"window",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="1em" height="1em" viewBox="0 0 24 24"><path fill="#65758b" d="M4 4h16a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2zm0 4v10h16V8z"/></svg>)"},
    {"weather",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="1em" height="1em" viewBox="0 0 32 32"><circle fill="#ff822d" cx="12" cy="12" r="7"/><circle fill="#f9c23c" cx="12" cy="12" r="5"/><path fill="#b4acbc" d="M10 28a6 6 0 0 1 1-12 8 8 0 0 1 15 3 5 5 0 0 1 0 9z"/><path fill="#f3eef8" d="M11 26a4 4 0 0 1 1-8 6 6 0 0 1 12 2 3 3 0 0 1 0 6z"/></svg>)"},
    {"settings",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="1em" height="1em" viewBox="0 0 24 24"><path fill="#7089a5" d="M10 2h4l.6 3 2.2 1.3 2.9-1 2 3.4-2.3 2v2.6l2.3 2-2 3.4-2.9-1-2.2 1.3-.6 3h-4l-.6-3-2.2-1.3-2.9 1-2-3.4 2.3-2v-2.6l-2.3-2 2-3.4 2.9 1L9.4 5zM12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z"/></svg>)"},
    {"bookmark",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="1em" height="1em" viewBox="0 0 24 24"><path fill="#78909c" d="M6 3h12a1 1 0 0 1 1 1v17l-7-4-7 4V4a1 1 0 0 1 1-1z"/></svg>)"},
    {"checklist",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="1em" height="1em" viewBox="0 0 48 48"><rect fill="#90CAF9" x="8" y="6" width="32" height="36" rx="3"/><path fill="#3F51B5" d="M14 14h4v4h-4zm8 1h12v2H22zm-8 7h4v4h-4zm8 1h12v2H22zm-8 7h4v4h-4zm8 1h12v2H22z"/></svg>)"},
    {"calculator",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="1em" height="1em" viewBox="0 0 48 48"><rect fill="#616161" x="8" y="4" width="32" height="40" rx="4"/><rect fill="#9CCC65" x="12" y="8" width="24" height="9" rx="1"/><path fill="#33691E" d="M28 11h6v3h-6z"/><rect fill="#E0E0E0" x="12" y="21" width="6" height="5"/><rect fill="#E0E0E0" x="21" y="21" width="6" height="5"/><rect fill="#FF5252" x="30" y="21" width="6" height="5"/><rect fill="#BDBDBD" x="12" y="30" width="6" height="5"/><rect fill="#BDBDBD" x="21" y="30" width="6" height="5"/><rect fill="#424242" x="30" y="30" width="6" height="10"/></svg>)"},
    {"folder-open",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="1em" height="1em" viewBox="0 0 24 24"><path fill="#78909c" d="M3 5h6l2 2h8a1 1 0 0 1 1 1v2H7l-3 9H3a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1zm5 6h14l-3 8H5z"/></svg>)"},
    {"console-line",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="1em" height="1em" viewBox="0 0 24 24"><path fill="#8b7bff" d="M4 4h16a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2zm2 4v2l3 2-3 2v2l5-4zm6 7v1h6v-1z"/></svg>)"},
    {"control-panel",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="1em" height="1em" viewBox="0 0 24 24"><path fill="#7089a5" d="M3 4h18v4H3zm0 6h18v4H3zm0 6h18v4H3zm3-11v2h2V5zm6 6v2h2v-2zm-4 6v2h2v-2z"/></svg>)"},
    {"shield-account",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="1em" height="1em" viewBox="0 0 24 24"><path fill="#7986cb" d="M12 2l8 3v6c0 5-3.4 9.7-8 11-4.6-1.3-8-6-8-11V5zm0 5a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5zm0 6.5c-2 0-4 1-4 2v.5a6.5 6.5 0 0 0 8 0v-.5c0-1-2-2-4-2z"/></svg>)"},
};

}  // namespace

// ---- caches ----------------------------------------------------------------------------------

template <class V>
std::uint64_t next_cache_stamp(IconCache<V>& cache) {
  if (cache.counter == std::numeric_limits<std::uint64_t>::max()) {
    std::vector<std::pair<std::uint64_t, std::string>> order;
    order.reserve(cache.entries.size());
    for (const auto& [key, entry] : cache.entries) order.emplace_back(entry.stamp, key);
    std::sort(order.begin(), order.end());
    cache.ring.clear();
    std::uint64_t n = 0;
    for (const auto& [stamp, key] : order) {
      cache.entries[key].stamp = ++n;
      cache.ring.emplace_back(key, n);
    }
    cache.counter = n;
  }
  return ++cache.counter;
}

template <class V>
void compact_cache_ring(IconCache<V>& cache) {
  std::deque<std::pair<std::string, std::uint64_t>> kept;
  for (auto& pair : cache.ring) {
    const auto it = cache.entries.find(pair.first);
    if (it != cache.entries.end() && it->second.stamp == pair.second) kept.push_back(std::move(pair));
  }
  cache.ring = std::move(kept);
}

template <class V>
static void compact_if_long(IconCache<V>& cache) {
  if (cache.ring.size() > 2 * cache.entries.size() + 64) compact_cache_ring(cache);
}

template <class V>
std::shared_ptr<const V> cache_get(IconCache<V>& cache, const std::string& key) {
  const std::uint64_t stamp = next_cache_stamp(cache);
  const auto it = cache.entries.find(key);
  if (it == cache.entries.end()) return nullptr;
  it->second.stamp = stamp;
  cache.ring.emplace_back(key, stamp);
  auto value = it->second.value;
  compact_if_long(cache);
  return value;
}

template <class V>
void cache_insert(IconCache<V>& cache, const std::string& key, std::shared_ptr<const V> value) {
  if (const auto it = cache.entries.find(key); it != cache.entries.end()) {
    cache.total -= it->second.cost;
    cache.entries.erase(it);
  }
  const std::uint64_t cost = value ? cache_cost(*value) : 0;
  if (cost == 0 || cost > cache.budget) return;
  while (cache.total > cache.budget - cost && !cache.ring.empty()) {
    auto [old_key, old_stamp] = std::move(cache.ring.front());
    cache.ring.pop_front();
    const auto it = cache.entries.find(old_key);
    if (it != cache.entries.end() && it->second.stamp == old_stamp) {
      cache.total -= it->second.cost;
      cache.entries.erase(it);
    }
  }
  const std::uint64_t stamp = next_cache_stamp(cache);
  cache.total += cost;
  cache.ring.emplace_back(key, stamp);
  cache.entries[key] = typename IconCache<V>::Entry{std::move(value), cost, stamp};
  compact_if_long(cache);
}

template std::uint64_t next_cache_stamp(IconCache<IconImage>&);
template std::uint64_t next_cache_stamp(IconCache<std::string>&);
template void compact_cache_ring(IconCache<IconImage>&);
template void compact_cache_ring(IconCache<std::string>&);
template std::shared_ptr<const IconImage> cache_get(IconCache<IconImage>&, const std::string&);
template std::shared_ptr<const std::string> cache_get(IconCache<std::string>&, const std::string&);
template void cache_insert(IconCache<IconImage>&, const std::string&, std::shared_ptr<const IconImage>);
template void cache_insert(IconCache<std::string>&, const std::string&, std::shared_ptr<const std::string>);

IconLoader make_icon_loader() {
  return IconLoader{std::make_shared<Guarded<ImageCache>>(ImageCache(kImageCacheBudget)),
                    std::make_shared<Guarded<BytesCache>>(BytesCache(kBytesCacheBudget)),
                    std::make_shared<Guarded<InFlightLoads>>(), std::make_shared<Guarded<FailedSites>>()};
}

// ---- keys ------------------------------------------------------------------------------------

std::string normalize_icon_source_path(const std::filesystem::path& path) {
  const std::string text = path_text(path);
  if (text.starts_with("shell:pidl64:")) return text;
  std::string out = text;
  std::replace(out.begin(), out.end(), '/', '\\');
  return lower_full(out);
}

std::string normalize_icon_path(const std::filesystem::path& path) {
  std::string out = normalize_icon_source_path(path) + ":";
  const auto stamp = file_stamp(path);
  if (!stamp) return out + "missing";
  return out + std::to_string(stamp->size) + ":" + stamp->mtime;
}

std::string icon_cache_key(const IconSpec& spec) {
  struct Visitor {
    std::string operator()(const IconSpec::Calculator&) const { return "calculator"; }
    std::string operator()(const IconSpec::Resource& r) const { return "resource:" + normalize_icon_path(r.path.fs()); }
    std::string operator()(const IconSpec::System& s) const { return "system:" + normalize_icon_path(s.get().fs()); }
    std::string operator()(const IconSpec::SystemIndexed& s) const {
      return "explicit:" + normalize_icon_path(s.path.fs()) + "#" + std::to_string(s.index);
    }
    std::string operator()(const IconSpec::DefaultOpen& d) const {
      const std::string text = path_text(d.path.fs());
      if (text.starts_with("http://") || text.starts_with("https://")) return "default-open:web";
      const std::string ext = path_text(d.path.fs().extension());
      if (ext.size() > 1) return "default-open:" + lower_full(ext.substr(1));
      return "default-open:" + lower_full(text);
    }
    std::string operator()(const IconSpec::Named& n) const { return "named:" + n.id; }
    std::string operator()(const IconSpec::Remote& r) const { return "remote:" + r.url; }
  };
  return std::visit(Visitor{}, spec.value);
}

bool icon_key_size_independent(const IconSpec& spec) {
  return spec.get_if<IconSpec::System>() || spec.get_if<IconSpec::SystemIndexed>() ||
         spec.get_if<IconSpec::DefaultOpen>();
}

std::string sized_icon_cache_key(const std::string& key, std::uint32_t size, bool size_independent) {
  if (size_independent) return key;
  return key + "@" + std::to_string(size);
}

SharedIconImage cached_icon_image(const IconLoader& loader, const std::string& key) {
  SharedIconImage hit;
  loader.image_cache->with([&](ImageCache& cache) { hit = icon_cache_get(cache, key); });
  return hit;
}

void cache_icon_image(const IconLoader& loader, const std::string& key, SharedIconImage image) {
  loader.image_cache->with([&](ImageCache& cache) { icon_cache_insert(cache, key, std::move(image)); });
}

// ---- in-flight loads ---------------------------------------------------------------------------

InFlightClaim claim_in_flight(const IconLoader& loader, const std::string& key) {
  InFlightClaim claim;
  loader.in_flight->with([&](InFlightLoads& map) {
    if (const auto it = map.find(key); it != map.end()) {
      claim = InFlightClaim{it->second, false};
      return;
    }
    claim = InFlightClaim{std::make_shared<InFlightLoad>(), true};
    map.emplace(key, claim.slot);
  });
  // A poisoned table loads without sharing.
  if (!claim.slot) claim = InFlightClaim{std::make_shared<InFlightLoad>(), true};
  return claim;
}

void complete_in_flight(const IconLoader& loader, const std::string& key, const InFlightClaim& claim,
                        SharedIconImage result) {
  {
    std::lock_guard lock(claim.slot->mutex);
    claim.slot->result = std::move(result);
    claim.slot->done = true;
  }
  claim.slot->done_signal.notify_all();
  loader.in_flight->with([&](InFlightLoads& map) {
    if (const auto it = map.find(key); it != map.end() && it->second == claim.slot) map.erase(it);
  });
}

SharedIconImage wait_in_flight_icon(InFlightLoad& load) {
  std::unique_lock lock(load.mutex);
  load.done_signal.wait(lock, [&load] { return load.done; });
  return load.result;
}

// ---- loading ---------------------------------------------------------------------------------

SharedIconImage load_icon_image(const IconLoader& loader, const IconSpec& spec, std::uint32_t size) {
  size = std::clamp<std::uint32_t>(size, 1, kMaxIconSize);
  const std::string key = sized_icon_cache_key(icon_cache_key(spec), size, icon_key_size_independent(spec));
  return load_once(loader, key, [&] { return load_icon_by_kind(spec, size, *loader.bytes_cache); });
}

SharedIconImage load_once(const IconLoader& loader, const std::string& key,
                          const std::function<std::optional<IconImage>()>& load) {
  if (auto hit = cached_icon_image(loader, key)) return hit;
  const InFlightClaim claim = claim_in_flight(loader, key);
  if (!claim.loader) return wait_in_flight_icon(*claim.slot);
  SharedIconImage result = cached_icon_image(loader, key);
  if (!result) {
    if (auto image = load()) {
      result = std::make_shared<const IconImage>(std::move(*image));
      cache_icon_image(loader, key, result);
    }
  }
  complete_in_flight(loader, key, claim, result);
  return result;
}

std::optional<IconImage> shell_icon(std::string_view path, bool by_type_only, std::uint32_t size) {
  return from_rgba(platform::load_shell_icon_rgba(path, by_type_only, size));
}

std::optional<IconImage> load_icon_by_kind(const IconSpec& spec, std::uint32_t size, Guarded<BytesCache>& bytes_cache) {
  const std::uint32_t small = std::min<std::uint32_t>(size, 64);
  if (spec.get_if<IconSpec::Calculator>()) return render_svg_glyph("calculator", size);
  if (const auto* named = spec.get_if<IconSpec::Named>()) return render_svg_glyph(named->id, size);
  if (const auto* resource = spec.get_if<IconSpec::Resource>()) {
    const SharedBytes bytes = read_image_file_cached(resource->path.fs(), bytes_cache);
    if (!bytes) return std::nullopt;
    if (has_svg_extension(resource->path.fs())) return rasterize_svg(*bytes, small);
    return decode_raster_image(*bytes, small);
  }
  if (const auto* system = spec.get_if<IconSpec::System>()) return shell_icon(path_text(system->get().fs()), false);
  if (const auto* indexed = spec.get_if<IconSpec::SystemIndexed>()) {
    return from_rgba(platform::load_indexed_icon_rgba(path_text(indexed->path.fs()), indexed->index));
  }
  if (const auto* open = spec.get_if<IconSpec::DefaultOpen>()) {
    const std::string text = path_text(open->path.fs());
    const std::string lower = ascii_lower(text.substr(0, 8));
    if (lower.starts_with("https://") || lower.starts_with("http://")) {
      return shell_icon("vemra-default-browser.html", true);
    }
    std::error_code ec;
    const bool folder = std::filesystem::is_directory(open->path.fs(), ec);
    return shell_icon(text, !folder);
  }
  if (const auto* remote = spec.get_if<IconSpec::Remote>()) {
    const SharedBytes bytes = fetch_remote_bytes(bytes_cache, "remote:" + remote->url, remote->url);
    if (!bytes) return std::nullopt;
    const bool svg = ascii_lower(remote->url).ends_with(".svg") ||
                     std::string_view(*bytes).substr(0, 256).find('<') != std::string_view::npos;
    if (svg) return rasterize_svg(*bytes, small);
    return decode_raster_image(*bytes, small);
  }
  return std::nullopt;
}

SharedBytes read_image_file_cached(const std::filesystem::path& path, Guarded<BytesCache>& bytes_cache) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  const auto stamp = file_stamp(path);
  if (!stamp || stamp->size > kImageFileMaxBytes) return nullptr;
  const std::string key =
      "file:" + normalize_icon_source_path(path) + ":" + std::to_string(stamp->size) + ":" + stamp->mtime;
  SharedBytes hit;
  bytes_cache.with([&](BytesCache& cache) { hit = image_bytes_cache_get(cache, key); });
  if (hit) return hit;
  auto bytes = read_file_limited(path, kImageFileMaxBytes);
  if (!bytes) return nullptr;
  auto shared = std::make_shared<const std::string>(std::move(*bytes));
  bytes_cache.with([&](BytesCache& cache) { image_bytes_cache_insert(cache, key, shared); });
  return shared;
}

std::optional<IconImage> rasterize_svg(std::string_view document, std::uint32_t size) {
  QSvgRenderer renderer(QByteArray(document.data(), static_cast<qsizetype>(document.size())));
  if (!renderer.isValid()) return std::nullopt;
  const int side = static_cast<int>(std::max<std::uint32_t>(size, 1));
  const QRectF box = renderer.viewBoxF();
  const QSizeF extent = box.isEmpty() ? QSizeF(renderer.defaultSize()) : box.size();
  double scale = side / extent.width();
  const double second = side / extent.height();
  if (std::isnan(scale)) {
    scale = second;
  } else {
    scale = std::min(scale, second);
  }
  if (!std::isfinite(scale) || scale <= 0) return std::nullopt;
  const double w = std::max(std::round(extent.width() * scale), 1.0);
  const double h = std::max(std::round(extent.height() * scale), 1.0);
  QImage canvas(side, side, QImage::Format_RGBA8888);
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF((side - w) / 2, (side - h) / 2, w, h));
  }
  return from_qimage(canvas);
}

std::optional<IconImage> decode_raster_image(std::string_view bytes, std::uint32_t size) {
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(512);
  const QByteArray format = reader.format();
  if (format != "png" && format != "jpeg" && format != "jpg" && format != "bmp" && format != "ico") return std::nullopt;
  const QSize dims = reader.size();
  if (dims.width() <= 0 || dims.height() <= 0) return std::nullopt;
  if (static_cast<std::uint64_t>(dims.width()) * static_cast<std::uint64_t>(dims.height()) > kMaxDecodedPixels) {
    return std::nullopt;
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  const int target = std::min<int>(std::max(image.width(), image.height()), static_cast<int>(std::max<std::uint32_t>(size, 1)));
  if (image.width() > target || image.height() > target) {
    image = image.scaled(target, target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return from_qimage(image);
}

std::optional<IconImage> render_svg_glyph(std::string_view name, std::uint32_t size) {
  std::string_view wanted = name == "vemra" ? std::string_view("book") : name;
  for (const GlyphArt& art : kGlyphArt) {
    if (art.name == wanted) return rasterize_svg(art.svg, size);
  }
  return std::nullopt;
}

LauncherImage to_launcher_image(const SharedIconImage& image) {
  if (!image || image->width == 0 || image->height == 0) return nullptr;
  QImage copy(static_cast<int>(image->width), static_cast<int>(image->height), QImage::Format_RGBA8888);
  for (std::uint32_t y = 0; y < image->height; ++y) {
    std::copy_n(image->pixels.data() + static_cast<std::size_t>(y) * image->width * 4,
                static_cast<std::size_t>(image->width) * 4, copy.scanLine(static_cast<int>(y)));
  }
  return std::make_shared<const QImage>(std::move(copy));
}

}  // namespace vemra::ui
