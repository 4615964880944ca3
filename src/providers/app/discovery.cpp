/*
 * Runs the scans listed in a source table and merges their records into one searchable index, with
 * all state held in AppIndexState. A full discovery scans each enabled source and merges from
 * scratch; a refresh scans one source and tries to patch the present index before it falls back to
 * a full merge. In both, the new records go into state.sources first, because the lookup keys and
 * the merge are built from there, and the save hook runs last so that it sees the finished state.
 */
#include "providers/app/discovery_p.h"

#include <chrono>
#include <initializer_list>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <algorithm>

#include "platform/desktop_entry.h"
#include "platform/desktop_shortcut.h"
#include "providers/app/apps_folder_p.h"
#include "providers/app/categories_p.h"
#include "providers/app/diagnostics_p.h"
#include "providers/app/folder_scan_p.h"
#include "providers/app/identity_p.h"
#include "utils/native_path.h"
#include "utils/error_stream.h"
#include "utils/path_fingerprint.h"

namespace vemra::discovery {

namespace fs = std::filesystem;

namespace {

bool is_app_record(const SearchResult& r) {
  return r.source.kind == AppSourceKind::AppsFolder || r.source.kind == AppSourceKind::Package;
}

void save(const AppIndexState& state) {
  // The hook is optional; without one the state simply stays in memory.
  if (state.save_app_index) state.save_app_index(state);
}

// Patches changed AppsFolder records into a copy of the index; none when the rescan changed
// what records launch (then everything is merged again).
std::optional<std::vector<SearchResult>> patch_index(const std::vector<SearchResult>& previous,
                                                     const std::vector<SearchResult>& fresh,
                                                     const std::vector<SearchResult>& index) {
  // The keys are views into the records of previous, so that list must outlive the map.
  std::unordered_map<std::string_view, const SearchResult*> by_identity;
  for (const auto& r : previous) {
    if (is_app_record(r) && !r.identity.empty()) by_identity[r.identity] = &r;
  }
  std::unordered_set<std::string_view> seen;
  std::vector<const SearchResult*> changed;
  for (const auto& r : fresh) {
    // A patch needs a one-to-one match by identity, so a record of another kind, an empty identity
    // or a repeated one gives up. The caller has checked that both lists have the same size; with
    // distinct identities all found in previous, no old record can have vanished unnoticed.
    if (!is_app_record(r) || r.identity.empty() || !seen.insert(r.identity).second) return std::nullopt;
    auto it = by_identity.find(r.identity);
    if (it == by_identity.end()) return std::nullopt;
    const SearchResult& old = *it->second;
    // A change in any of these fields calls for a full merge. A change elsewhere, such as in the
    // title, can be patched.
    if (!(old.source == r.source) || !(old.launch_target == r.launch_target) ||
        old.launch_arguments != r.launch_arguments || old.launch_working_directory != r.launch_working_directory ||
        old.launch_entries != r.launch_entries || old.app_user_model_id != r.app_user_model_id ||
        old.package_family_name != r.package_family_name) {
      return std::nullopt;
    }
    if (!(old == r)) changed.push_back(&r);
  }
  // Work goes on in a copy, so giving up halfway leaves the index in use untouched.
  std::vector<SearchResult> copy = index;
  for (const SearchResult* c : changed) {
    auto found = std::find_if(copy.begin(), copy.end(), [&](const SearchResult& r) { return r.identity == c->identity; });
    if (found == copy.end()) return std::nullopt;
    std::vector<SearchResult> pair;
    // The fresh record goes first only when the index row comes from the same source; a row from
    // another source keeps its place in front.
    if (c->source == found->source) {
      pair = {*c, *found};
    } else {
      pair = {*found, *c};
    }
    merge_by_identity(pair);
    // The row has a single slot to fill, so two records that did not merge send the refresh to the
    // full merge.
    if (pair.size() != 1) return std::nullopt;
    *found = std::move(pair.front());
  }
  // The patched fields can affect both category and position, so both are worked out again over
  // the whole copy.
  infer_record_categories(copy);
  sort_app_records(copy);
  return copy;
}

std::size_t count_changed(const LookupMap& a, const LookupMap& b) { return changed_lookup_keys(a, b).size(); }

}  // namespace

std::uint64_t unix_seconds_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 gives 0 here; the plain cast would turn -1 into a huge number.
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

// The row order is the order in which a full discovery scans. Custom directories have no switch of
// their own: naming at least one folder enables them.
const std::vector<SourceDescriptor>& source_table() {
  static const std::vector<SourceDescriptor> table = {
      {[](const ProviderConfig& c) { return c.store_apps; }, &scan_apps_folder, DiscoverySource::AppsFolder},
      {[](const ProviderConfig& c) { return c.start_menu; }, &scan_start_menu, DiscoverySource::StartMenu},
      {[](const ProviderConfig& c) { return c.desktop; }, &scan_desktop, DiscoverySource::Desktop},
      {[](const ProviderConfig& c) { return c.control_panel; }, &scan_control_panel, DiscoverySource::ControlPanel},
      {[](const ProviderConfig& c) { return !c.indexed_directories.empty(); }, &scan_custom_directories,
       DiscoverySource::CustomDirectories},
  };
  return table;
}

#if defined(_WIN32)
namespace {
// Each variable that is set to valid text, joined with `below`; the folders need not exist.
std::vector<fs::path> roots_below(std::initializer_list<const char*> variables, std::string_view below) {
  std::vector<fs::path> roots;
  for (const char* name : variables) {
    // A variable that is unset adds no root, so the result may hold fewer roots than there are
    // names.
    if (auto value = env_text(name)) roots.push_back(Path(*value).fs() / Path(below).fs());
  }
  return roots;
}
}  // namespace

std::vector<fs::path> start_menu_roots() {
  return roots_below({"APPDATA", "ProgramData"}, "Microsoft\\Windows\\Start Menu\\Programs");
}

std::vector<fs::path> desktop_roots() { return roots_below({"USERPROFILE", "PUBLIC"}, "Desktop"); }
#else
std::vector<fs::path> start_menu_roots() { return {}; }

std::vector<fs::path> desktop_roots() {
  std::vector<fs::path> roots;
  if (auto desktop = platform::desktop_folder()) roots.push_back(*desktop);
  return roots;
}
#endif

std::vector<SearchResult> scan_apps_folder(const AppIndexState& state) {
  // A locale set in the state wins; an empty one falls back to the locale the system uses for
  // messages.
  return enumerate_apps_folder(state.locale.empty() ? platform::current_messages_locale() : state.locale);
}

// The label picks the roots as well as naming the scan: anything other than "StartMenu" reads the
// desktop roots.
std::vector<SearchResult> scan_shortcut_roots(std::string_view label) {
  const bool start_menu = label == "StartMenu";
  std::vector<SearchResult> out;
  for (const auto& root : start_menu ? start_menu_roots() : desktop_roots()) {
    scan_app_directory(root, out, !start_menu, label, {});
  }
  return out;
}

std::vector<SearchResult> scan_start_menu(const AppIndexState&) { return scan_shortcut_roots("StartMenu"); }
std::vector<SearchResult> scan_desktop(const AppIndexState&) { return scan_shortcut_roots("Desktop"); }

std::vector<SearchResult> scan_control_panel(const AppIndexState& state) {
  // The scan is reached through a hook in the state; when none is set the source yields no
  // records.
  if (state.scan_control_panel) return state.scan_control_panel(state);
  return {};
}

std::vector<SearchResult> scan_custom_directories(const AppIndexState& state) {
  std::vector<SearchResult> out;
  for (const auto& folder : state.config.indexed_directories) {
    std::error_code ec;
    // The error code overload does not throw, so a folder that is gone or unreadable is reported
    // and the remaining folders are still scanned.
    if (!fs::is_directory(folder, ec)) {
      write_error_line("custom index directory is not accessible: " + path_text(folder) + "\n");
      continue;
    }
    scan_app_directory(folder, out, true, "CustomDirectories", state.config.indexed_extensions);
  }
  return out;
}

// Covers the sources that are read from a list of folders. The others return nullopt, meaning that
// a change cannot be detected from here.
std::optional<std::uint64_t> source_fingerprint(DiscoverySource source, const AppIndexState& state) {
  switch (source) {
    case DiscoverySource::StartMenu:
      return fingerprint_path_list(start_menu_roots());
    case DiscoverySource::Desktop:
      return fingerprint_path_list(desktop_roots());
    case DiscoverySource::CustomDirectories:
      return fingerprint_path_list(state.config.indexed_directories);
    default:
      return std::nullopt;
  }
}

void rebuild_source_lookup(AppIndexState& state) {
  SourceLookup lookup = build_source_lookup(state.sources);
  state.aumid_keys = std::move(lookup.aumid_keys);
  state.package_family_keys = std::move(lookup.package_family_keys);
  state.filesystem_target_keys = std::move(lookup.filesystem_target_keys);
  if (provider_debug_enabled()) {
    write_error_line("[provider] source lookup keys aumid=" + std::to_string(state.aumid_keys.size()) +
                     " package_family=" + std::to_string(state.package_family_keys.size()) +
                     " filesystem_target=" + std::to_string(state.filesystem_target_keys.size()) + "\n");
  }
}

// Returns true only when the index was replaced. False means that the source has no enabled row or
// that its scan gave the same records as before.
bool refresh_app_source(AppIndexState& state, DiscoverySource source) {
  // Both names stand for records that the AppsFolder row scans, and the table has no rows of their
  // own.
  if (source == DiscoverySource::PackagedApps || source == DiscoverySource::StoreApps) {
    source = DiscoverySource::AppsFolder;
  }
  const SourceDescriptor* row = nullptr;
  for (const auto& r : source_table()) {
    if (r.source == source && r.enabled(state.config)) row = &r;
  }
  if (row == nullptr) return false;

  const auto started = std::chrono::steady_clock::now();
  std::vector<SearchResult> fresh = row->scan(state);
  if (provider_debug_enabled()) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    write_error_line("[provider] discovery stats source=" + std::string(discovery_source_name(source)) +
                     " records=" + std::to_string(fresh.size()) + " elapsed_ms=" + std::to_string(ms) + "\n");
  }
  // Time and fingerprint are stored before the records are compared, so that a scan without
  // changes still counts as done and is saved with its new stamps.
  state.source_indexed_at[source] = unix_seconds_now();
  if (auto fp = source_fingerprint(source, state)) state.source_fingerprints[source] = *fp;

  auto stored = state.sources.find(source);
  if (stored != state.sources.end() && stored->second == fresh) {
    save(state);
    return false;
  }
  std::vector<SearchResult> previous;
  // The old records are moved out before the slot is overwritten, because patch_index compares
  // them with the new ones.
  if (stored != state.sources.end()) previous = std::move(stored->second);
  state.sources[source] = std::move(fresh);
  const std::vector<SearchResult>& current = state.sources[source];

  // Built into a local first: the trace below counts the keys that differ between the old maps and
  // the new, which works only until the old ones are replaced.
  SourceLookup lookup = build_source_lookup(state.sources);
  if (provider_debug_enabled()) {
    write_error_line("[provider] source refresh impact source=" + std::string(discovery_source_name(source)) +
                     " aumid_keys=" + std::to_string(count_changed(state.aumid_keys, lookup.aumid_keys)) +
                     " package_family_keys=" +
                     std::to_string(count_changed(state.package_family_keys, lookup.package_family_keys)) +
                     " filesystem_target_keys=" +
                     std::to_string(count_changed(state.filesystem_target_keys, lookup.filesystem_target_keys)) + "\n");
  }
  state.aumid_keys = std::move(lookup.aumid_keys);
  state.package_family_keys = std::move(lookup.package_family_keys);
  state.filesystem_target_keys = std::move(lookup.filesystem_target_keys);

  std::optional<std::vector<SearchResult>> next;
  // Equal size is a condition for the patch to be correct. If 10 records became 9, each of the 9
  // would still find its old record and the removed app would stay in the index.
  if (!previous.empty() && previous.size() == current.size() && state.index && !state.index->empty()) {
    next = patch_index(previous, current, *state.index);
  }
  if (!next) next = merge_app_sources(state.sources);
  // A new list is published instead of editing the old one, so a reader that still holds the
  // earlier pointer keeps a complete, unchanged index.
  state.index = std::make_shared<const std::vector<SearchResult>>(std::move(*next));
  save(state);
  return true;
}

std::vector<DiscoverySource> sources_needing_refresh(const AppIndexState& state) {
  std::vector<DiscoverySource> out;
  for (const auto& row : source_table()) {
    if (!row.enabled(state.config)) continue;
    auto now = source_fingerprint(row.source, state);
    auto stored = state.source_fingerprints.find(row.source);
    // A source without a fingerprint, such as AppsFolder, is listed each time it is enabled. The
    // others are listed when no fingerprint is stored yet or when the stored one differs.
    if (!now || stored == state.source_fingerprints.end() || stored->second != *now) out.push_back(row.source);
  }
  return out;
}

void run_full_discovery(AppIndexState& state) {
  for (const auto& row : source_table()) {
    if (!row.enabled(state.config)) {
      // Records, fingerprint and time go together: leftover records would be merged into the index
      // below, and a leftover fingerprint could make the source look current once it is enabled
      // again.
      state.sources.erase(row.source);
      state.source_fingerprints.erase(row.source);
      state.source_indexed_at.erase(row.source);
      continue;
    }
    // Unlike a refresh, this replaces the records without comparing them, so the merge and the
    // save below run even when nothing changed.
    state.sources[row.source] = row.scan(state);
    if (auto fp = source_fingerprint(row.source, state)) state.source_fingerprints[row.source] = *fp;
    state.source_indexed_at[row.source] = unix_seconds_now();
  }
  // Runs after the loop, when the records of all enabled sources are in place and those of
  // disabled ones are gone.
  rebuild_source_lookup(state);
  state.index = std::make_shared<const std::vector<SearchResult>>(merge_app_sources(state.sources));
  save(state);
}

}  // namespace vemra::discovery
