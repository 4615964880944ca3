#include "providers/app/discovery_adapter.h"

#include "providers/app/association_p.h"
#include "providers/app/control_panel.h"
#include "providers/app/discovery_p.h"

namespace vemra::discovery {
namespace {

// The scans read only the settings (and the Control Panel hook), so the sources stay behind.
AppIndexState scan_state(const engine::AppIndexState& state) {
  AppIndexState out;
  out.config = state.config;
  out.scan_control_panel = [](const AppIndexState&) { return scan_control_panel_source(); };
  return out;
}

DiscoverySource table_source(DiscoverySource source) {
  if (source == DiscoverySource::PackagedApps || source == DiscoverySource::StoreApps) return DiscoverySource::AppsFolder;
  return source;
}

}  // namespace

std::vector<SearchResult> DesktopAppDiscovery::scan_source(DiscoverySource source, const engine::AppIndexState& state) {
  const DiscoverySource wanted = table_source(source);
  for (const auto& row : source_table()) {
    if (row.source == wanted) return row.scan(scan_state(state));
  }
  return {};
}

std::optional<std::uint64_t> DesktopAppDiscovery::source_fingerprint(DiscoverySource source,
                                                                     const engine::AppIndexState& state) {
  return discovery::source_fingerprint(table_source(source), scan_state(state));
}

// The lookup keys only serve the in-place patch of discovery's own refresh; the worker's
// refresh merges from the sources, so there is nothing to keep here.
void DesktopAppDiscovery::rebuild_source_lookup(const engine::AppIndexState&) {}

std::vector<SearchResult> DesktopAppDiscovery::merge_app_sources(const engine::SourceRecords& sources) {
  return discovery::merge_app_sources(sources);
}

}  // namespace vemra::discovery
