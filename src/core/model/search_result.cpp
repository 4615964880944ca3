/*
 * Walks a whole SearchResult in two separate passes, one that only tests its paths and one that
 * repairs its texts. The test descends through launch entries, actions, the detail view and icons
 * and stops at the first path without a valid UTF-8 form. The repair goes through a set of fix
 * overloads that call each other down to the single strings. It leaves Path members as they are,
 * so a repaired record can still fail the path test.
 */
#include "core/model/search_result.h"

#include <map>

#include "core/model/utf8.h"

namespace vemra {
namespace {

bool opt_path_ok(const std::optional<Path>& p) { return !p || path_is_valid_utf8(p->fs()); }
bool opt_icon_ok(const std::optional<IconSpec>& icon) { return !icon || icon_paths_are_utf8(*icon); }

// Looks into the alternatives that bring a launch entry or an icon with them; the others fall
// through to true.
bool action_paths_ok(const Action& action) {
  if (const auto* launch = action.get_if<Action::Launch>()) return launch_entry_paths_are_utf8(launch->entry);
  if (const auto* plugin = action.get_if<Action::Plugin>()) return opt_icon_ok(plugin->icon);
  if (const auto* menu = action.get_if<Action::ContextMenu>()) {
    // A context menu action can carry paths in two places, so a good icon does not settle it and
    // the behavior is looked at too.
    if (!opt_icon_ok(menu->action.icon)) return false;
    if (const auto* l = menu->action.behavior.get_if<ContextMenuBehavior::Launch>()) {
      return launch_entry_paths_are_utf8(l->entry);
    }
  }
  return true;
}

bool detail_paths_ok(const DetailView& view) {
  for (const DetailAction& a : view.actions) {
    if (!opt_icon_ok(a.icon)) return false;
  }
  for (const DetailBlock& b : view.blocks) {
    // For a block that is not an Icon, get_if gives null and the loop goes on.
    if (const auto* icon = b.get_if<DetailBlock::Icon>(); icon && !opt_icon_ok(icon->icon)) return false;
  }
  return true;
}

// The string repairs end here. This overload has to stand above its callers, because a call with a
// std::string finds only what is declared before it.
void fix(std::string& s) { sanitize_utf8_in_place(s); }
void fix(std::optional<std::string>& s) {
  if (s) fix(*s);
}
void fix(std::vector<std::string>& list) {
  for (std::string& s : list) fix(s);
}
// The keys of a std::map are const, so a bad one cannot be repaired in place; the map is rebuilt,
// but only when some key or value is bad.
void fix(std::map<std::string, std::string>& map) {
  bool bad = false;
  for (const auto& [k, v] : map) bad = bad || !is_valid_utf8(k) || !is_valid_utf8(v);
  if (!bad) return;
  std::map<std::string, std::string> fixed;
  // Two bad keys can become the same one: "\xFE" and "\xFF" both turn into U+FFFD. The later in
  // map order then wins, here the value of "\xFF".
  for (const auto& [k, v] : map) fixed[sanitize_utf8(k)] = sanitize_utf8(v);
  map = std::move(fixed);
}
void fix(AppSource& source) { fix(source.text); }
// Named and Remote are the alternatives repaired here; any other icon value passes unchanged.
void fix(IconSpec& icon) {
  if (auto* named = std::get_if<IconSpec::Named>(&icon.value)) fix(named->id);
  if (auto* remote = std::get_if<IconSpec::Remote>(&icon.value)) fix(remote->url);
}
void fix(std::optional<IconSpec>& icon) {
  if (icon) fix(*icon);
}
// Repairs source, arguments and icon; the entry's paths are left to launch_entry_paths_are_utf8.
void fix(LaunchEntry& entry) {
  fix(entry.source);
  fix(entry.arguments);
  fix(entry.icon);
}
void fix(ContextMenuAction& a) {
  fix(a.id);
  fix(a.title);
  fix(a.subtitle);
  fix(a.icon);
  std::visit(
      [](auto& b) {
        using T = std::decay_t<decltype(b)>;
        // An alternative without a branch here is left as it is, with no compile error, so a new
        // one that holds text needs its own line.
        if constexpr (std::is_same_v<T, ContextMenuBehavior::CopyText>) fix(b.text);
        if constexpr (std::is_same_v<T, ContextMenuBehavior::OpenUrl>) fix(b.url);
        if constexpr (std::is_same_v<T, ContextMenuBehavior::Launch>) fix(b.entry);
        if constexpr (std::is_same_v<T, ContextMenuBehavior::Plugin>) {
          fix(b.plugin_id);
          fix(b.action_id);
        }
      },
      a.behavior.value);
}
void fix(Action& action) {
  std::visit(
      [](auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, Action::EnterSearchEngine>) fix(a.prefix);
        if constexpr (std::is_same_v<T, Action::Launch>) fix(a.entry);
        if constexpr (std::is_same_v<T, Action::Plugin>) {
          fix(a.plugin_id);
          fix(a.action_id);
          fix(a.icon);
        }
        if constexpr (std::is_same_v<T, Action::UpdateSession>) fix(a.updates);
        if constexpr (std::is_same_v<T, Action::ContextMenu>) fix(a.action);
      },
      action.value);
}
void fix(DetailBlock& block) {
  std::visit(
      [](auto& b) {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, DetailBlock::Text>) {
          fix(b.text);
          fix(b.color);
        } else if constexpr (std::is_same_v<T, DetailBlock::Metric>) {
          fix(b.label);
          fix(b.value);
          fix(b.color);
        } else if constexpr (std::is_same_v<T, DetailBlock::Icon>) {
          fix(b.glyph);
          fix(b.color);
          fix(b.icon);
        } else if constexpr (std::is_same_v<T, DetailBlock::Weather>) {
          fix(b.value);
        } else if constexpr (std::is_same_v<T, DetailBlock::Markdown>) {
          fix(b.markdown);
          fix(b.color);
        } else if constexpr (std::is_same_v<T, DetailBlock::Image>) {
          fix(b.source);
          fix(b.alt);
        } else if constexpr (std::is_same_v<T, DetailBlock::Code>) {
          fix(b.language);
          fix(b.code);
        } else if constexpr (std::is_same_v<T, DetailBlock::Table>) {
          fix(b.columns);
          for (auto& row : b.rows) fix(row);
        } else if constexpr (std::is_same_v<T, DetailBlock::Link>) {
          fix(b.label);
          fix(b.url);
        } else if constexpr (std::is_same_v<T, DetailBlock::Loading>) {
          fix(b.message);
        } else if constexpr (std::is_same_v<T, DetailBlock::Error>) {
          fix(b.message);
          fix(b.retry_action);
        }
      },
      block.value);
}
void fix(DetailView& view) {
  fix(view.title);
  fix(view.subtitle);
  fix(view.source);
  for (DetailBlock& b : view.blocks) fix(b);
  for (DetailAction& a : view.actions) {
    fix(a.id);
    fix(a.title);
    fix(a.icon);
  }
}

}  // namespace

bool search_result_paths_are_utf8(const SearchResult& r) {
  if (!path_is_valid_utf8(r.launch_target.fs()) || !opt_path_ok(r.launch_working_directory)) return false;
  for (const LaunchEntry& e : r.launch_entries) {
    if (!launch_entry_paths_are_utf8(e)) return false;
  }
  for (const Action& a : r.actions) {
    if (!action_paths_ok(a)) return false;
  }
  if (r.detail && !detail_paths_ok(*r.detail)) return false;
  if (r.package_metadata && !opt_path_ok(r.package_metadata->install_location)) return false;
  return opt_icon_ok(r.icon);
}

// The id and identity can change here, so anything keyed by them has to be taken afterwards.
void sanitize_search_result_texts(SearchResult& r) {
  fix(r.id);
  fix(r.identity);
  fix(r.title);
  fix(r.aliases);
  fix(r.metadata.keywords);
  fix(r.metadata.context);
  fix(r.metadata.technical);
  fix(r.location);
  fix(r.launch_arguments);
  fix(r.source);
  for (AppSource& s : r.sources) fix(s);
  for (LaunchEntry& e : r.launch_entries) fix(e);
  for (Action& a : r.actions) fix(a);
  if (r.detail) fix(*r.detail);
  fix(r.description);
  fix(r.app_user_model_id);
  fix(r.package_family_name);
  if (r.package_metadata) {
    fix(r.package_metadata->full_name);
    fix(r.package_metadata->identity_name);
  }
  fix(r.icon);
}

}  // namespace vemra
