#include "ui/launcher/icon_resolution_p.h"

#include <filesystem>
#include <system_error>

#include "platform/shell_launch.h"
#include "utils/url/url.h"
#include "utils/http/http_client.h"
#include "utils/native_path.h"
#include "utils/utf8.h"

namespace vemra::ui {
namespace {

std::string path_text(const Path& path) { return utf8_lossy(native_path_text(path.fs())); }

const Path& primary_target(const SearchResult& result, const std::optional<LaunchEntry>& primary) {
  return primary ? primary->target : result.launch_target;
}

std::optional<LaunchEntry> primary_of(const SearchResult& result, const RowSources& sources) {
  if (sources.primary_launch_entry) return sources.primary_launch_entry(result);
  return std::nullopt;
}

std::optional<IconImage> glyph(std::string_view name) { return render_svg_glyph(name, kRowIconSize); }

enum class SiteStep : std::uint8_t { CachedOnly, Download };

std::string site_image_key(const std::string& origin) {
  return sized_icon_cache_key("site:" + origin, kRowIconSize, false);
}
std::string site_bytes_key(const std::string& origin) { return "favicon:" + origin; }

bool failed_recently(const IconLoader& loader, const std::string& origin) {
  bool recent = false;
  loader.failed_sites->with([&](FailedSites& failed) {
    const auto it = failed.find(origin);
    if (it == failed.end()) return;
    recent = std::chrono::steady_clock::now() - it->second < kFailedSiteIconRetry;
    if (!recent) failed.erase(it);
  });
  return recent;
}

std::optional<IconImage> decode_site_icon(const std::string& bytes) { return decode_raster_image(bytes, kRowIconSize); }

SharedBytes cached_site_bytes(const IconLoader& loader, const std::string& origin) {
  SharedBytes bytes;
  loader.bytes_cache->with([&](BytesCache& cache) { bytes = image_bytes_cache_get(cache, site_bytes_key(origin)); });
  return bytes;
}

// The decoded site icon of an origin. One download per origin at a time; a failure is
// remembered, so neither the rows waiting for it nor the next keystrokes ask again.
SharedIconImage site_icon(const IconLoader& loader, const std::string& origin, SiteStep step) {
  if (step == SiteStep::CachedOnly) {
    if (auto hit = cached_icon_image(loader, site_image_key(origin))) return hit;
    const SharedBytes bytes = cached_site_bytes(loader, origin);
    if (!bytes) return nullptr;
    auto image = decode_site_icon(*bytes);
    return image ? std::make_shared<const IconImage>(std::move(*image)) : nullptr;
  }
  return load_once(loader, site_image_key(origin), [&]() -> std::optional<IconImage> {
    SharedBytes bytes = cached_site_bytes(loader, origin);
    if (!bytes) {
      if (failed_recently(loader, origin)) return std::nullopt;
      auto body = http::http_get_text_limited(origin + "/favicon.ico", kRemoteIconMaxBytes);
      if (!body) {
        loader.failed_sites->with([&](FailedSites& failed) { failed[origin] = std::chrono::steady_clock::now(); });
        return std::nullopt;
      }
      bytes = std::make_shared<const std::string>(std::move(*body));
      loader.bytes_cache->with([&](BytesCache& cache) { image_bytes_cache_insert(cache, site_bytes_key(origin), bytes); });
    }
    return decode_site_icon(*bytes);
  });
}

// `reached_site` tells whether the site-icon step was tried.
std::optional<IconImage> load_result_icon(const IconLoader& loader, const SearchResult& result,
                                          const std::optional<LaunchEntry>& primary, SiteStep site,
                                          bool* reached_site = nullptr) {
  if (result.icon) {
    if (auto image = load_icon_by_kind(*result.icon, kRowIconSize, *loader.bytes_cache)) return image;
  }
  switch (result.category) {
    case ResultCategory::Settings:
      if (auto image = shell_icon(kSettingsShellTarget, false)) return image;
      return glyph("settings");
    case ResultCategory::Window:
      return glyph("window");
    case ResultCategory::ControlPanel:
      for (const LaunchEntry& entry : result.launch_entries) {
        if (!entry.icon || entry.icon == result.icon) continue;
        if (auto image = load_icon_by_kind(*entry.icon, kRowIconSize, *loader.bytes_cache)) return image;
      }
      if (auto image = shell_icon(path_text(result.launch_target), false)) return image;
      if (auto image = shell_icon(kControlPanelShellTarget, false)) return image;
      return glyph("control-panel");
    default:
      break;
  }
  if (auto origin = site_icon_origin(result)) {
    if (reached_site) *reached_site = true;
    if (auto image = site_icon(loader, *origin, site)) return *image;
  }
  if (auto image = executable_on_path(path_text(primary_target(result, primary)))) return image;
  for (const LaunchEntry& entry : result.launch_entries) {
    const std::string p = path_text(entry.path);
    if (platform::has_lnk_extension(p)) continue;
    if (auto image = executable_on_path(p)) return image;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> web_url_of(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  const auto url = parse_url(text);
  if (!url || (url->scheme != "http" && url->scheme != "https") || !url->has_host || url->host.empty()) {
    return std::nullopt;
  }
  // The parser drops default ports; an explicit other port follows the host in the text.
  std::string origin = url->scheme + "://" + url->host;
  const std::string href = url->href_without_fragment();
  const std::size_t host_end = href.find(url->host, url->scheme.size() + 3);
  if (host_end != std::string::npos) {
    const std::size_t after = host_end + url->host.size();
    if (after < href.size() && href[after] == ':') {
      std::size_t end = after + 1;
      while (end < href.size() && href[end] >= '0' && href[end] <= '9') ++end;
      if (end > after + 1) origin += href.substr(after, end - after);
    }
  }
  return origin;
}

std::optional<IconImage> executable_on_path(std::string_view path) {
  if (auto image = shell_icon(path, false)) return image;
  const std::filesystem::path p = path_from_utf8(path);
  if (path.empty() || p.has_parent_path() || path.find('\\') != std::string_view::npos || !is_valid_utf8(path)) {
    return std::nullopt;
  }
  for (const std::filesystem::path& dir : search_path_folders()) {
    const std::filesystem::path candidate = dir / p;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(candidate, ec)) continue;
    const auto text = utf8_from_path(candidate);
    return text ? shell_icon(*text, false) : std::nullopt;
  }
  return std::nullopt;
}

std::string result_icon_key(const SearchResult& result, const RowSources& sources) {
  if (result.icon) {
    return sized_icon_cache_key(icon_cache_key(*result.icon), kRowIconSize, icon_key_size_independent(*result.icon));
  }
  if (auto origin = site_icon_origin(result)) return sized_icon_cache_key("favicon:" + *origin, kRowIconSize, false);
  const auto primary = primary_of(result, sources);
  std::string key = "fallback:" + normalize_icon_path(primary_target(result, primary).fs()) + "|";
  bool first = true;
  for (const LaunchEntry& entry : result.launch_entries) {
    if (platform::has_lnk_extension(path_text(entry.path))) continue;
    if (!first) key += "|";
    key += normalize_icon_path(entry.path.fs());
    first = false;
  }
  return key;
}

SharedIconImage resolve_result_icon(const IconLoader& loader, const SearchResult& result, const RowSources& sources) {
  return load_once(loader, result_icon_key(result, sources),
                   [&] { return load_result_icon(loader, result, primary_of(result, sources), SiteStep::Download); });
}

LocalResultIcon resolve_result_icon_locally(const IconLoader& loader, const SearchResult& result,
                                            const RowSources& sources) {
  const std::string key = result_icon_key(result, sources);
  if (auto hit = cached_icon_image(loader, key)) return {hit, false};
  const auto origin = site_icon_origin(result);
  if (origin && site_icon_pending(loader, *origin)) {
    // Not claimed, so a download of the same key never waits for this one; cached only when
    // an earlier step answered, as then the site icon does not matter.
    bool reached_site = false;
    auto image = load_result_icon(loader, result, primary_of(result, sources), SiteStep::CachedOnly, &reached_site);
    SharedIconImage shared = image ? std::make_shared<const IconImage>(std::move(*image)) : nullptr;
    if (shared && !reached_site) cache_icon_image(loader, key, shared);
    return {shared, reached_site};
  }
  return {load_once(loader, key,
                    [&] { return load_result_icon(loader, result, primary_of(result, sources), SiteStep::CachedOnly); }),
          false};
}

std::optional<std::string> site_icon_origin(const SearchResult& result) {
  if (result.source.kind != AppSourceKind::Shortcut) return std::nullopt;
  return web_url_of(path_text(result.launch_target));
}

bool site_icon_pending(const IconLoader& loader, const std::string& origin) {
  if (cached_icon_image(loader, site_image_key(origin))) return false;
  if (cached_site_bytes(loader, origin)) return false;
  return !failed_recently(loader, origin);
}

}  // namespace vemra::ui
