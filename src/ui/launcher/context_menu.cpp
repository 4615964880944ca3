#include "ui/launcher/context_menu_p.h"

#include <algorithm>
#include <charconv>

#include "core/engine/history_store.h"
#include "platform/clipboard.h"
#include "platform/shell_launch.h"
#include "ui/launcher/activation_p.h"
#include "ui/launcher/context_menu_entries_p.h"
#include "ui/launcher/result_rows.h"
#include "ui/launcher/plugin_actions_p.h"
#include "utils/background_queue.h"
#include "utils/translation.h"
#include "utils/utf8.h"

namespace vemra::ui {
namespace {

constexpr std::uint32_t kMenuIconSize = 16;
constexpr std::string_view kCustomPrefix = "custom-context:";
constexpr std::string_view kPluginPrefix = "plugin-action:";
constexpr std::string_view kLaunchPrefix = "launch:";

std::string path_text(const Path& path) { return utf8_lossy(native_path_text(path.fs())); }

platform::LaunchRequest launch_request_of(const LaunchEntry& entry) {
  platform::LaunchRequest request;
  request.target = path_text(entry.target);
  request.arguments = entry.arguments;
  if (entry.working_directory) request.working_directory = path_text(*entry.working_directory);
  return request;
}

LaunchEntry own_launch_entry(const SearchResult& r) {
  return LaunchEntry{r.source, r.launch_target, r.launch_target, r.launch_arguments, r.launch_working_directory,
                     std::nullopt};
}

bool favorite_permitted_now(LauncherState& l, LauncherWindow& window, const SearchResult& result) {
  return favorite_permitted(result, window.get_session_active(), window.get_search_text(),
                            l.active_session);
}

struct MenuIcon {
  std::string entry_id;
  SharedIconImage image;
};

void apply_menu_icons_task(const SharedLauncherState& l, const std::vector<MenuIcon>& icons, std::uint64_t menu) {
  auto window = l->window.lock();
  if (!l->context_menu.is_current(menu) || !window) return;
  auto entries = window->get_context_menu_entries();
  if (!entries) return;
  for (const MenuIcon& icon : icons) {
    const auto& rows = entries->rows();
    const auto at = std::find_if(rows.begin(), rows.end(), [&](const ContextMenuEntryData& e) {
      return e.id == icon.entry_id && e.glyph.empty();
    });
    if (at == rows.end()) continue;
    ContextMenuEntryData entry = *at;
    entry.icon = to_launcher_image(icon.image);
    entries->set_row(static_cast<std::size_t>(at - rows.begin()), std::move(entry));
  }
}

// The icons of one open menu's entries, asked for on the event loop.
struct MenuIconsRequest {
  SearchResult result;
  IconLoader icons;
  std::uint64_t menu = 0;
};

void load_menu_icons_job(const SharedLauncherState& l, const MenuIconsRequest& request) {
  std::vector<MenuIcon> icons;
  auto load = [&](const std::optional<IconSpec>& spec, std::string entry_id) {
    if (!spec || !builtin_glyph_name(spec).empty()) return;
    if (SharedIconImage image = load_icon_image(request.icons, *spec, kMenuIconSize)) {
      icons.push_back(MenuIcon{std::move(entry_id), std::move(image)});
    }
  };
  for (const Action& action : request.result.actions) {
    if (const auto* plugin = action.get_if<Action::Plugin>()) {
      load(plugin->icon, std::string(kPluginPrefix) + plugin->action_id);
    } else if (const auto* menu_action = action.get_if<Action::ContextMenu>()) {
      load(menu_action->action.icon, std::string(kCustomPrefix) + menu_action->action.id);
    }
  }
  if (icons.empty()) return;
  post_to_event_loop([l, icons = std::move(icons), menu = request.menu] { apply_menu_icons_task(l, icons, menu); });
}

// Adds or removes the favourite; sets the toast and re-runs the query so the favourites
// section shows the change.
void toggle_favorite(const SharedWindowState& state, const SearchResult& result,
                     const std::optional<SearchEngineSession>& session) {
  LauncherState& l = *state->launcher;
  bool full = false;
  if (auto store = l.engine ? engine::history_store(*l.engine) : nullptr) {
    store->edit([&](HistoryFile& history) {
      auto& favorites = history.favorites;
      const auto found = std::find_if(favorites.begin(), favorites.end(),
                                      [&](const FavoriteRecord& f) { return f.item.id == result.id; });
      if (found != favorites.end()) {
        favorites.erase(found);
      } else if (result.allow_favorite) {
        if (favorites.size() < kMaxFavorites) {
          favorites.insert(favorites.begin(), FavoriteRecord{result, session});
        } else {
          full = true;
        }
      }
    });
  }
  close_context_menu(l.window, l);
  auto window = l.window.lock();
  if (!window) return;
  if (full) {
    window->set_error_text(translate_text(l.ui_language, "", "Maximum number of favorites reached"));
    return;
  }
  window->set_error_text("");
  invoke_search_text_edited(window, window->get_search_text());
}

void show_outcome(LauncherWindow& window, const Status& status, bool clear_on_success) {
  if (!status.ok()) {
    window.set_error_text(status.error().message());
  } else if (clear_on_success) {
    window.set_error_text("");
  }
}

// Runs a shell step off the event loop (a helper program such as the elevation prompt may take
// seconds to answer) and shows its error when it fails.
void run_shell_step(const SharedLauncherState& l, std::function<Status()> step, bool clear_on_success) {
  (void)submit_background_task([l, step = std::move(step), clear_on_success] {
    Status status = step();
    post_to_event_loop([l, status = std::move(status), clear_on_success] {
      if (auto window = l->window.lock()) show_outcome(*window, status, clear_on_success);
    });
  });
}

// A context-menu action of the result: its behaviour, once the menu is closed.
void run_custom_context_action(const SharedWindowState& state, LauncherWindow& window, const SearchResult& result,
                               const ContextMenuAction& action) {
  LauncherState& l = *state->launcher;
  close_context_menu(l.window, l);
  if (const auto* copy = action.behavior.get_if<ContextMenuBehavior::CopyText>()) {
    show_outcome(window, platform::set_clipboard_text(copy->text), true);
  } else if (const auto* url = action.behavior.get_if<ContextMenuBehavior::OpenUrl>()) {
    run_shell_step(state->launcher, [link = url->url] { return platform::open_preview_link(link); }, true);
  } else if (const auto* launch = action.behavior.get_if<ContextMenuBehavior::Launch>()) {
    run_shell_step(state->launcher, [request = launch_request_of(launch->entry), admin = launch->as_admin] {
      return platform::launch_with_shell(request, admin);
    }, true);
  } else if (action.behavior.get_if<ContextMenuBehavior::Plugin>()) {
    // The plugin is told which context action of its item was chosen, by that action's id.
    submit_window_plugin_action(state, result, "context-menu:" + action.id);
  }
}

}  // namespace

bool favorite_permitted(const SearchResult& result, bool session_shown, const std::string& search_text,
                        const std::optional<SearchEngineSession>& session) {
  if (!result.allow_favorite) return false;
  if (!session_shown || is_blank(search_text)) return true;
  return session && session->mode != SessionMode::Execute;
}

std::vector<ContextMenuEntryData> context_menu_entries_for(LauncherState& l, LauncherWindow& window,
                                                           const SearchResult& result) {
  const bool favorite = l.engine && is_favorite(*l.engine, result.id);
  SecondaryEntries secondary;
  LaunchEntryLabel label;
  if (l.engine && l.engine->launch_entry_rules()) {
    std::weak_ptr<engine::LaunchEntryRules> rules = l.engine->launch_entry_rules();
    secondary = [rules](const SearchResult& r, bool advanced) {
      auto locked = rules.lock();
      return locked ? locked->secondary_launch_entries(r, advanced) : std::vector<std::pair<std::size_t, LaunchEntry>>{};
    };
    label = [rules](const LaunchEntry& e) {
      auto locked = rules.lock();
      return locked ? locked->launch_entry_label(e) : std::string();
    };
  }
  return build_context_menu_entries(result, l.show_advanced_launch_entries.load(), favorite,
                                    favorite_permitted_now(l, window, result), secondary, label);
}

Status open_containing_folder(const SearchResult& result) {
  return platform::open_containing_folder(result.launch_target.fs());
}

void context_menu_requested_handler(const SharedWindowState& state, std::int32_t row, bool from_keyboard) {
  WindowState& s = *state;
  LauncherState& l = *s.launcher;
  auto window = l.window.lock();
  if (!window || !window->get_results_ready() || !l.engine) return;
  std::optional<SearchResult> result = find_row_result(l, *window, row);
  if (!result) return;
  std::vector<ContextMenuEntryData> entries = context_menu_entries_for(l, *window, *result);
  if (entries.empty()) {
    close_context_menu(l.window, l);
    return;
  }
  s.context_menu_query_run = l.query_run.current();
  l.context_menu_result = result;
  const StalenessTicket::Token menu = l.context_menu.issue();
  l.context_menu_active = true;

  const std::string& language = l.ui_language;
  window->set_context_menu_width(static_cast<float>(context_menu_max_width(language, entries)));
  window->set_context_menu_from_keyboard(from_keyboard);
  window->set_context_menu_entries(make_model(std::move(entries)));
  window->set_context_menu_shown(true);

  MenuIconsRequest request{std::move(*result), l.icons, menu};
  (void)submit_background_task(
      [state = state->launcher, request = std::move(request)] { load_menu_icons_job(state, request); });
}

void context_menu_entry_chosen_handler(const SharedWindowState& state) {
  close_context_menu(state->launcher->window, *state->launcher);
}

namespace {

// What the menu entry with this id does for the result.
void run_context_entry(const SharedWindowState& state, const LauncherWindowHandle& window, const SearchResult& r,
                       const std::string& id) {
  LauncherState& l = *state->launcher;
  auto close = [&] { close_context_menu(l.window, l); };

  if (id == "add-favorite" || id == "remove-favorite") {
    if (id == "add-favorite" && !favorite_permitted_now(l, *window, r)) return;
    toggle_favorite(state, r, l.active_session);
    return;
  }
  if (id == "copy-title" || id == "copy-path" || id == "copy-url") {
    const Status copied = platform::set_clipboard_text(id == "copy-title" ? r.title : path_text(r.launch_target));
    close();
    show_outcome(*window, copied, true);
    return;
  }
  if (id == "open-directory") {
    close();
    run_shell_step(state->launcher, [r] { return open_containing_folder(r); }, false);
    return;
  }
  if (id.starts_with(kCustomPrefix) && id.size() >= 15) {
    const std::string_view wanted = std::string_view(id).substr(kCustomPrefix.size());
    for (const Action& action : r.actions) {
      const auto* menu_action = action.get_if<Action::ContextMenu>();
      if (menu_action && menu_action->action.id == wanted) {
        run_custom_context_action(state, *window, r, menu_action->action);
        return;
      }
    }
    return;
  }
  if (id.starts_with(kPluginPrefix) && id.size() >= 14) {
    submit_window_plugin_action(state, r, id.substr(kPluginPrefix.size()));
    close();
    return;
  }
  if (id == "run-as-admin") {
    close();
    run_shell_step(state->launcher, [request = launch_request_of(own_launch_entry(r))] {
      return platform::launch_with_shell(request, true);
    }, false);
    return;
  }
  if (id.starts_with(kLaunchPrefix) && id.size() >= 7) {
    const std::string_view digits = std::string_view(id).substr(kLaunchPrefix.size());
    std::size_t index = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    const bool known =
        ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() && index < r.launch_entries.size();
    close();
    if (!known) {
      window->set_error_text("launch action is unavailable");
      return;
    }
    run_shell_step(state->launcher, [request = launch_request_of(r.launch_entries[index])] {
      return platform::launch_with_shell(request, false);
    }, false);
    return;
  }
  close();
  window->set_error_text("unknown context action");
}

}  // namespace

void launch_requested_handler(const SharedWindowState& state, const std::string& id) {
  WindowState& s = *state;
  LauncherState& l = *s.launcher;
  auto window = l.window.lock();
  if (!window || !window->get_results_ready() ||
      !l.query_run.is_current(s.context_menu_query_run)) {
    return;
  }
  const std::optional<SearchResult> target = l.context_menu_result;
  if (!target) return;
  run_context_entry(state, window, *target, id);
}

bool context_shortcut_handler(const SharedWindowState& state, const std::string& id) {
  LauncherState& l = *state->launcher;
  auto window = l.window.lock();
  if (!window || !window->get_results_ready() || !l.engine) return false;
  const std::optional<SearchResult> result = find_row_result(l, *window, window->get_selected_index());
  if (!result) return false;
  const std::vector<ContextMenuEntryData> entries = context_menu_entries_for(l, *window, *result);
  const bool offered = std::any_of(entries.begin(), entries.end(),
                                   [&](const ContextMenuEntryData& e) { return e.id == id; });
  if (!offered) return false;
  run_context_entry(state, window, *result, id);
  return true;
}

}  // namespace vemra::ui
