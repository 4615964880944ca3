/*
 * Answers searches from the published index snapshot, for either the application group or the
 * settings group. Where a record needs no change, the answer points at the snapshot's prepared
 * form, or takes the whole group as one block; localised or breadcrumb-matched records are copied
 * into the answer instead. The answer also holds the snapshot, so those pointers outlive a newer
 * index being published. Both search entry points go through index_search, and the plain one then
 * expands blocks into full records.
 */
#include "core/engine/app_index.h"

#include <algorithm>

#include "core/model/path.h"
#include "utils/text.h"

namespace vemra::engine {

AppIndexProvider::AppIndexProvider(std::shared_ptr<AppIndexHolder> index, bool group,
                                   std::shared_ptr<SettingsCatalogue> catalogue)
    : index_(std::move(index)), group_(group), catalogue_(std::move(catalogue)) {}

SearchEngineSettings AppIndexProvider::root_settings() {
  SearchEngineSettings s = default_engine_settings();
  s.ranking_bias = group_ ? 15 : 25;
  return s;
}

namespace {

constexpr std::string_view kControlPanelTaskPrefix = "control-panel-task:";

}  // namespace

// Needs a catalogue. Returns true when the record was rewritten; false means that it is unchanged,
// and the caller may use the prepared form.
bool AppIndexProvider::localize(SearchResult& record) {
  SettingsCatalogue& cat = *catalogue_;
  if (record.id.starts_with(kControlPanelTaskPrefix)) {
    std::string panel = cat.translate(language_, "AppControlPanel");
    record.location = record.location.empty() ? panel : panel + " \xE2\x86\x92 " + record.location;
    return true;
  }
  std::optional<CatalogueEntry> found;
  constexpr std::string_view kPowerToys = "windows-settings:powertoys:";
  if (record.id.starts_with(kPowerToys)) {
    std::string_view rest = std::string_view(record.id).substr(kPowerToys.size());
    // The part after the prefix is "name" or "name|page". Without a bar, substr takes the whole
    // rest as the name, and the first entry of that name matches whatever its target.
    std::size_t bar = rest.find('|');
    std::string_view name = rest.substr(0, bar);
    std::optional<std::string_view> page;
    if (bar != std::string_view::npos) page = rest.substr(bar + 1);
    for (const auto& e : cat.entries()) {
      if (e.name == name && (!page || equals_ignore_ascii_case(e.target, *page))) {
        found = e;
        break;
      }
    }
  } else if (record.category == ResultCategory::Settings) {
    std::string target = path_to_utf8(record.launch_target.fs()).value_or(std::string());
    for (const auto& e : cat.entries()) {
      if (e.application_key == "AppSettingsApp" && e.target == target) {
        found = e;
        break;
      }
    }
    // The settings-page lookup goes first; the general one is asked only when no target is equal.
    if (!found) found = cat.find_control_panel_entry(record);
  } else {
    found = cat.find_control_panel_entry(record);
  }
  if (!found) return false;
  record.title = cat.translate(language_, found->name);
  record.location = cat.breadcrumb(*found, language_);
  return true;
}

ProviderAnswer AppIndexProvider::index_search(std::string_view text) {
  ProviderAnswer answer;
  auto& out = answer.items;
  const SearchEngineSettings* settings = answer.keep_settings(root_settings());
  const bool breadcrumb = text.find('>') != std::string_view::npos;
  index_->with([&](SharedPublishedIndex& snapshot) {
    // Before anything is published the answer stays empty.
    if (!snapshot) return;
    // Blocks and candidates below refer to data inside the snapshot, so the answer must share its
    // ownership.
    answer.keep_alive.push_back(snapshot);
    const RecordStore& records = *snapshot->store;
    const std::uint8_t group = group_ ? 1 : 0;
    // Application records change only for a breadcrumb query, so the others are never copied:
    // the group is answered whole.
    if (!catalogue_ || (!group_ && !breadcrumb)) {
      answer.blocks.push_back(snapshot->block(group, settings));
      return;
    }
    const auto& members = snapshot->group_members[group];
    if (group_) {
      out.reserve(4);  // settings records with a catalogue are mostly copies
    } else {
      out = take_candidate_list();
      out.reserve(members.size());
    }
    // Without entries the catalogue can only relocate tasks.
    const bool any_entries = !catalogue_->entries().empty();
    for (std::uint32_t i : members) {
      // For such a record localize would find nothing and return false, so the copy is saved.
      if (group_ && !any_entries && !breadcrumb && !records.id(i).starts_with(kControlPanelTaskPrefix)) {
        out.push_back({nullptr, settings, &snapshot->prepared[i]});
        continue;
      }
      SearchResult copy = records.record(i);
      if (!group_) {
        // Application records are not filtered by a breadcrumb query, but one that matches it
        // gets the query as an alias like the settings records do.
        if (breadcrumb && catalogue_->match_breadcrumb_query(copy, text)) {
          copy.aliases.push_back(trim(text));
          answer.add(std::move(copy), settings);
        } else {
          out.push_back({nullptr, settings, &snapshot->prepared[i]});
        }
        continue;
      }
      // Settings records change with the language and the breadcrumb query: their own copies.
      bool changed = localize(copy);
      if (breadcrumb) {
        // In this group a breadcrumb query filters: a record that does not match is left out.
        if (!catalogue_->match_breadcrumb_query(copy, text)) continue;
        copy.aliases.push_back(trim(text));
        changed = true;
      }
      if (changed) {
        answer.add(std::move(copy), settings);
      } else {
        out.push_back({nullptr, settings, &snapshot->prepared[i]});
      }
    }
  });
  return answer;
}

ProviderAnswer AppIndexProvider::search_scored(const QueryContext& context) { return index_search(context.text()); }

std::vector<SearchResult> AppIndexProvider::search(std::string_view text) {
  ProviderAnswer answer = index_search(text);
  // Without this step a group answered as a block would be missing from the result, as the loop
  // below reads single items only.
  expand_blocks(answer, [](const IndexBlock&) { return true; });
  std::vector<SearchResult> out;
  for (auto& r : answer.items) out.push_back(candidate_record(r));
  return out;
}

}  // namespace vemra::engine
