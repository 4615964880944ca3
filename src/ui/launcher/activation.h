// Choosing a row: enter or update a search-engine session, open the detail panel (with a
// dynamic detail asked of its provider in the background, a loading view only after 180 ms),
// run a plugin action, or launch the result in the background.
//
// Use: the result_chosen handler calls activate_result_row(state, row) on the event loop.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/launcher/launcher_state.h"

namespace vemra::ui {

inline constexpr int kLoadingDetailDelayMs = 180;
inline constexpr int kLaunchErrorClearMs = 5000;

enum class ActivationPath : std::uint8_t { None, EnterSession, UpdateSession, Detail, PluginAction, Launch };

void activate_result_row(const SharedLauncherState& state, std::int32_t row);
// Switches to the result's window or opens its target: the state's hook, else the shell launch.
Status launch_search_result(LauncherState& state, const SearchResult& result);

// The result behind a model row: by id in the engine's records, else in the listed results.
std::optional<SearchResult> find_row_result(LauncherState& state, LauncherWindow& window, std::int32_t row);
// Which way a found result goes (pure apart from the provider test and the Panel test).
ActivationPath activation_path(LauncherState& state, const SearchResult& result);

// The view shown while a dynamic detail is pending.
DetailView loading_detail_view(const SearchResult& result, const std::string& language, std::int32_t preferred_width);

}  // namespace vemra::ui
