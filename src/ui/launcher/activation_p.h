// Choosing a row: enter or update a search-engine session, open the detail panel (with a
// dynamic detail asked of its provider in the background, a loading view only after 180 ms),
// run a plugin action, or launch the result in the background.
//
// Use: the result_chosen handler calls activate_result_row(state, row) on the event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "ui/launcher/launcher_state.h"

namespace vemra::ui {

inline constexpr int kLoadingDetailDelayMs = 180;
inline constexpr int kLaunchErrorClearMs = 5000;

enum class ActivationPath : std::uint8_t { None, EnterSession, UpdateSession, Detail, PluginAction, Launch };

using LaunchHook = std::function<Status(const SearchResult&)>;
using PluginActionHook = decltype(LauncherState::execute_plugin_action);

void activate_result_row(const SharedLauncherState& state, std::int32_t row);
// What a job calls to switch to a result's window or open its target: the state's hook, else
// the shell launch.
LaunchHook launch_hook(const LauncherState& state);

// The result behind a model row: by id in the engine's records, else in the listed results.
std::optional<SearchResult> find_row_result(LauncherState& state, LauncherWindow& window, std::int32_t row);
// Which way a found result goes (pure apart from the provider test and the Panel test).
ActivationPath activation_path(LauncherState& state, const SearchResult& result);

// The view shown while a dynamic detail is pending.
DetailView loading_detail_view(const SearchResult& result, const std::string& language, std::int32_t preferred_width);

}  // namespace vemra::ui
