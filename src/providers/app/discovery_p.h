// The discovery state that the search worker owns, the five discovery sources, the rescan of
// one source with its fingerprint, and the first full discovery.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/provider_config.h"
#include "core/model/search_result.h"
#include "providers/app/association_p.h"
#include "providers/app/source_lookup_p.h"

namespace vemra::discovery {

struct AppIndexState {
  ProviderConfig config;
  SharedSearchResults index = std::make_shared<const std::vector<SearchResult>>();
  SourceRecords sources;
  LookupMap aumid_keys;
  LookupMap package_family_keys;
  LookupMap filesystem_target_keys;
  std::map<DiscoverySource, std::uint64_t> source_fingerprints;
  std::map<DiscoverySource, std::uint64_t> source_indexed_at;

  // Locale of Name and Comment of desktop entries (POSIX form, "zh_CN"); empty: the process's.
  std::string locale;
  // Writes the index cache; the worker's. A refresh calls it and ignores its outcome.
  std::function<void(const AppIndexState&)> save_app_index;
  // The Control Panel source's scan (settings panels); none: no records.
  std::function<std::vector<SearchResult>(const AppIndexState&)> scan_control_panel;
};

using ScanOperation = std::vector<SearchResult> (*)(const AppIndexState&);

struct SourceDescriptor {
  bool (*enabled)(const ProviderConfig&);
  ScanOperation scan;
  DiscoverySource source;
};

// AppsFolder, StartMenu, Desktop, ControlPanel, CustomDirectories, in this order.
const std::vector<SourceDescriptor>& source_table();

bool refresh_app_source(AppIndexState& state, DiscoverySource source);
std::optional<std::uint64_t> source_fingerprint(DiscoverySource source, const AppIndexState& state);

// No Start menu folders on this system; the Desktop is XDG_DESKTOP_DIR (default ~/Desktop). On
// Windows: %APPDATA% and %ProgramData% with "Microsoft\Windows\Start Menu\Programs", and
// %USERPROFILE% and %PUBLIC% with "Desktop".
std::vector<std::filesystem::path> start_menu_roots();
std::vector<std::filesystem::path> desktop_roots();

std::vector<SearchResult> scan_apps_folder(const AppIndexState& state);
std::vector<SearchResult> scan_shortcut_roots(std::string_view label);
std::vector<SearchResult> scan_start_menu(const AppIndexState& state);
std::vector<SearchResult> scan_desktop(const AppIndexState& state);
std::vector<SearchResult> scan_control_panel(const AppIndexState& state);
std::vector<SearchResult> scan_custom_directories(const AppIndexState& state);

void rebuild_source_lookup(AppIndexState& state);

// After restoring a cache: the enabled sources, in table order, whose fingerprint is absent
// (AppsFolder, ControlPanel) or differs from the stored one. Only these need a refresh.
std::vector<DiscoverySource> sources_needing_refresh(const AppIndexState& state);

// The first discovery without a usable cache, and the settings-change path: every enabled
// source scanned, fingerprinted and stamped, disabled ones dropped, then lookup, merge, save.
void run_full_discovery(AppIndexState& state);

// Whole seconds since 1970 (0 before).
std::uint64_t unix_seconds_now();

}  // namespace vemra::discovery
