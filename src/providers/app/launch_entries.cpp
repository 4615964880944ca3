/*
 * Decides when two launch entries are the same, which entry is the main way to start a record and
 * which ones are offered beside it. Two entries are the same only if both launch_entry_identity,
 * which covers what is run, and launch_entry_dedup_key, which covers the icon, agree. The main
 * entry is found by filters that loosen step by step and then by pairwise preference, and
 * apply_primary_launch_entry writes it into the record. The DiscoveryLaunchEntryRules methods wrap
 * the same functions but return copies instead of pointers into the record.
 */
#include "providers/app/launch_entries.h"

#include <variant>

#include "core/model/icon.h"
#include "providers/app/diagnostics_p.h"
#include "providers/app/target_keys_p.h"
#include "utils/text.h"
#include "utils/native_path.h"
#include "utils/unicode.h"
#include "utils/utf8.h"

namespace vemra::discovery {

namespace {

bool is_icon_file(const Path& target) { return has_extension_ascii(target.fs(), "ico"); }

// The whole stem must match, so update.exe counts and updater.exe does not. Such a target is
// passed over only while an ordinary one exists.
bool is_update_stub(const Path& target) {
  auto stem = file_stem_text(target.fs());
  return stem && equals_ignore_ascii_case(*stem, "update");
}

bool is_shortcut_file(const Path& path) { return has_extension_ascii(path.fs(), "lnk"); }

// These targets are not file paths, so no working folder can be derived from them.
bool shell_or_web(const Path& target) {
  return is_shell_namespace_target(native_path_text(target.fs())) || is_web_url(native_path_text(target.fs()));
}

// Component by component: negative, zero or positive.
int compare_paths(const Path& a, const Path& b) {
  if (a == b) return 0;
  return a.fs().compare(b.fs()) < 0 ? -1 : 1;
}

// The debug text is the comparison form of an icon, so changing that format can change which
// entries count as duplicates.
std::string icon_key(const IconSpec& icon) {
  std::string out;
  debug_format_icon_spec(out, icon);
  return out;
}

}  // namespace

LaunchEntryIdentity launch_entry_identity(const LaunchEntry& entry) {
  LaunchEntryIdentity id;
  std::string text = trim(utf8_lossy(native_path_text(entry.target.fs())));
  // A web target is keyed by its URL identity, anything else by its canonical path. The text is
  // trimmed beforehand, so stray spaces do not split one target in two.
  if (auto web = url_identity(text)) {
    id.target_key = *web;
  } else {
    id.target_key = canonical_file_path(std::string_view(text));
  }
  // Kept exactly as written, since case and spacing can matter to the program.
  id.arguments = entry.arguments;
  // A missing working folder counts as the target's parent folder. An entry for C:\App\edit.exe
  // without one therefore equals an entry that states C:\App.
  if (entry.working_directory) {
    id.working_folder_key = canonical_file_path(entry.working_directory->fs());
  } else if (!shell_or_web(entry.target) && entry.target.fs().has_parent_path()) {
    id.working_folder_key = canonical_file_path(entry.target.fs().parent_path());
  }
  return id;
}

// The plain system icon of the target counts as no icon, so both forms share one key. Another icon
// gives an icon: key, which keeps entries with different pictures apart even when they run the
// same command.
std::string launch_entry_dedup_key(const LaunchEntry& entry) {
  const std::string target = canonical_file_path(entry.target.fs());
  if (!entry.icon) return "target:" + target;
  if (const auto* system = entry.icon->get_if<IconSpec::System>()) {
    if (canonical_file_path(system->get().fs()) == target) return "target:" + target;
  }
  return "icon:" + icon_key(*entry.icon);
}

// Uses the same test as the dedup key. An icon of another kind than System counts as distinct
// without a look at its path.
bool has_distinct_icon(const LaunchEntry& entry) {
  if (!entry.icon) return false;
  const auto* system = entry.icon->get_if<IconSpec::System>();
  if (system == nullptr) return true;
  return canonical_file_path(system->get().fs()) != canonical_file_path(entry.target.fs());
}

// Computes the comparison texts once, as one entry may be compared several times. The candidate
// borrows the entry, which must stay in place meanwhile.
LaunchEntryCandidate launch_entry_candidate(const LaunchEntry& entry) {
  LaunchEntryCandidate c;
  c.target_text = unicode_lower(path_text(entry.target.fs()));
  c.arguments = entry.arguments;
  c.working_directory = entry.working_directory;
  c.source_rank = source_rank(entry.source);
  c.distinct_icon = has_distinct_icon(entry);
  c.path_text = unicode_lower(path_text(entry.path.fs()));
  c.entry = &entry;
  return c;
}

// The first difference decides: lower rank, smaller target, smaller arguments, no working folder
// before one, smaller folder, no distinct icon before one, smaller path. Empty arguments thus beat
// "--safe". A full tie keeps the earlier candidate, and the result refers to one of the two
// parameters.
const LaunchEntryCandidate& prefer_launch_entry(const LaunchEntryCandidate& earlier, const LaunchEntryCandidate& later) {
  if (earlier.source_rank != later.source_rank) return later.source_rank < earlier.source_rank ? later : earlier;
  if (int c = earlier.target_text.compare(later.target_text); c != 0) return c > 0 ? later : earlier;
  if (int c = earlier.arguments.compare(later.arguments); c != 0) return c > 0 ? later : earlier;
  if (earlier.working_directory.has_value() != later.working_directory.has_value()) {
    return earlier.working_directory ? later : earlier;
  }
  if (earlier.working_directory) {
    if (int c = compare_paths(*earlier.working_directory, *later.working_directory); c != 0) {
      return c > 0 ? later : earlier;
    }
  }
  if (earlier.distinct_icon != later.distinct_icon) return earlier.distinct_icon ? later : earlier;
  if (int c = earlier.path_text.compare(later.path_text); c != 0) return c > 0 ? later : earlier;
  return earlier;
}

// Three stages, each tried only when the one before found nothing: ordinary files, then update
// stubs as well, then shell and web targets too. Icon files are never chosen, so the result can be
// null. The pointer is valid only while the record's entry list is unchanged.
const LaunchEntry* primary_launch_entry(const SearchResult& record) {
  const auto& entries = record.launch_entries;
  std::vector<const LaunchEntry*> candidates;
  for (const auto& e : entries) {
    if (!shell_or_web(e.target) && !is_icon_file(e.target) && !is_update_stub(e.target)) candidates.push_back(&e);
  }
  if (candidates.empty()) {
    for (const auto& e : entries) {
      if (!shell_or_web(e.target) && !is_icon_file(e.target)) candidates.push_back(&e);
    }
  }
  if (candidates.empty()) {
    for (const auto& e : entries) {
      if (!is_icon_file(e.target)) candidates.push_back(&e);
    }
  }
  if (candidates.empty()) return nullptr;
  if (candidates.size() == 1) return candidates.front();
  std::vector<LaunchEntryCandidate> forms;
  forms.reserve(candidates.size());
  for (const LaunchEntry* e : candidates) forms.push_back(launch_entry_candidate(*e));
  const LaunchEntryCandidate* best = &forms.front();
  // The best candidate is tracked by address, which works because the vector no longer grows.
  for (std::size_t i = 1; i < forms.size(); ++i) best = &prefer_launch_entry(*best, forms[i]);
  return best->entry;
}

// The number in each pair is the position in the record's full list, so it stays usable although
// entries are skipped.
std::vector<std::pair<std::size_t, const LaunchEntry*>> secondary_launch_entries(const SearchResult& record,
                                                                                 bool include_all) {
  std::vector<std::pair<std::size_t, const LaunchEntry*>> out;
  const LaunchEntry* primary = primary_launch_entry(record);
  if (primary == nullptr) return out;
  const LaunchEntryIdentity primary_id = launch_entry_identity(*primary);
  const std::string primary_key = launch_entry_dedup_key(*primary);
  const std::string_view primary_args = trim_view(primary->arguments);
  for (std::size_t i = 0; i < record.launch_entries.size(); ++i) {
    const LaunchEntry& e = record.launch_entries[i];
    if (&e == primary || is_icon_file(e.target)) continue;
    // Also drops equal twins of the primary entry, which a record can hold before its entries are
    // deduplicated.
    if (launch_entry_identity(e) == primary_id && launch_entry_dedup_key(e) == primary_key) continue;
    // Without include_all only .lnk entries with other arguments are offered. Beside a primary
    // without arguments, "--safe" qualifies and mere spaces do not.
    if (include_all || (is_shortcut_file(e.path) && trim_view(e.arguments) != primary_args)) out.emplace_back(i, &e);
  }
  return out;
}

// Control Panel and settings records keep the launch data they came with, as do records without a
// usable entry.
void apply_primary_launch_entry(SearchResult& record) {
  if (record.category == ResultCategory::ControlPanel || record.category == ResultCategory::Settings) return;
  const LaunchEntry* primary = primary_launch_entry(record);
  if (primary == nullptr) return;
  // The location names the target even where the shortcut file is what gets launched.
  record.location = path_text(primary->target.fs());
  if (primary->icon) record.icon = primary->icon;
  const bool app = record.source.kind == AppSourceKind::AppsFolder || record.source.kind == AppSourceKind::Package;
  // The shortcut file carries its own arguments, so the record's are cleared to avoid passing them
  // twice. AppsFolder and package records start the target directly.
  if (!app && is_shortcut_file(primary->path)) {
    record.launch_target = primary->path;
    record.launch_arguments.clear();
    record.launch_working_directory = primary->working_directory;
  } else {
    // Copies first: the entry lives in the record that is being changed.
    Path target = primary->target;
    std::string arguments = primary->arguments;
    std::optional<Path> working = primary->working_directory;
    record.launch_target = std::move(target);
    record.launch_arguments = std::move(arguments);
    record.launch_working_directory = std::move(working);
  }
}

// A shortcut is labelled by its own file name, other entries by target name and trimmed arguments,
// as in edit.exe --safe.
std::string launch_entry_label(const LaunchEntry& entry) {
  if (is_shortcut_file(entry.path)) {
    if (auto stem = file_stem_text(entry.path.fs())) return *stem;
  }
  std::string name;
  // A target without a file name, or with one that cannot be converted to UTF-8, is shown as its
  // whole path.
  if (auto file = path_to_utf8(entry.target.fs().filename()); file.ok() && !file->empty()) {
    name = std::move(*file);
  } else {
    name = path_text(entry.target.fs());
  }
  std::string_view args = trim_view(entry.arguments);
  if (args.empty()) return name;
  return name + " " + std::string(args);
}

std::optional<LaunchEntry> DiscoveryLaunchEntryRules::primary_launch_entry(const SearchResult& result) {
  // The namespace is spelled out because the plain name would find this method itself.
  const LaunchEntry* e = discovery::primary_launch_entry(result);
  if (e == nullptr) return std::nullopt;
  return *e;
}

std::vector<std::pair<std::size_t, LaunchEntry>> DiscoveryLaunchEntryRules::secondary_launch_entries(
    const SearchResult& result, bool show_advanced) {
  std::vector<std::pair<std::size_t, LaunchEntry>> out;
  for (const auto& [i, e] : discovery::secondary_launch_entries(result, show_advanced)) out.emplace_back(i, *e);
  return out;
}

std::string DiscoveryLaunchEntryRules::launch_entry_label(const LaunchEntry& entry) {
  return discovery::launch_entry_label(entry);
}

}  // namespace vemra::discovery
