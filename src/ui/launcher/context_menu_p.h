// The context menu of a result row: opening it (entries, width, icons in the background) and
// running the entry the user chose. Handlers run on the event loop; the icon load and the
// shell steps run on background jobs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/launcher/window_state.h"

namespace vemra::ui {

inline constexpr std::size_t kMaxFavorites = 256;

void context_menu_requested_handler(const SharedWindowState& state, std::int32_t row, bool from_keyboard);
void context_menu_entry_chosen_handler(const SharedWindowState& state);
// Runs the menu entry with this id for the result the open menu belongs to.
void launch_requested_handler(const SharedWindowState& state, const std::string& id);
// A menu entry's key in the search input: runs the entry with this id for the selected row when
// that row's menu offers it, and answers whether it did (else the key is not consumed).
bool context_shortcut_handler(const SharedWindowState& state, const std::string& id);
// Whether the result may become a favourite: it allows it, and outside a session, with a blank
// query, or inside a session that is not of mode "Execute".
bool favorite_permitted(const SearchResult& result, bool session_shown, const std::string& search_text,
                        const std::optional<SearchEngineSession>& session);
// The menu entries of a result as the window shows them now.
std::vector<ContextMenuEntryData> context_menu_entries_for(LauncherState& l, LauncherWindow& window,
                                                           const SearchResult& result);
// Opens the folder that holds the result's target (the open-directory job's body).
Status open_containing_folder(const SearchResult& result);

}  // namespace vemra::ui
