// The handlers installed on the launcher window and the tasks they start: search-text edits
// and the query run, search-engine sessions, selection and detail, activation, visibility and
// platform events, and the configuration reload on the window side. Everything here runs on
// the event loop except the background jobs, which only post back to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/config/config.h"
#include "platform/platform_events.h"
#include "ui/shared_window_state.h"

namespace vemra::ui {

inline constexpr int kBusyIndicatorDelayMs = 180;
inline constexpr int kDefaultDebounceMs = 30;
inline constexpr int kShowPositionDelayMs = 10;
inline constexpr int kRefocusDelayMs = 60;

// Registers every launcher handler (search, sessions, selection, detail, activation, hide,
// compact expand, settings button) and the focus-loss callback.
void install_launcher_handlers(const SharedWindowState& state);

// The edit road: what the search-text-edited callback runs.
void search_text_edited_handler(const SharedWindowState& state, const std::string& text);
// The rewrite step before it: enters a session a keyword names, or updates the open one.
std::string rewrite_search_text_handler(const SharedWindowState& state, const std::string& text);
void exit_session_handler(const SharedWindowState& state);
void submit_session_query_handler(const SharedWindowState& state);
void navigate_back_handler(const SharedWindowState& state);

void selected_index_changed_handler(const SharedWindowState& state, std::int32_t index);
void escape_detail_handler(const SharedWindowState& state);
void detail_link_clicked_handler(const SharedWindowState& state, const std::string& link);
void empty_state_clicked_handler(const SharedWindowState& state);
void result_chosen_handler(const SharedWindowState& state, std::int32_t row);

// The search worker's re-run of the current query after the index changed: runs on the
// worker's thread and posts the outcome (kept by id) to the event loop.
void rerun_current_query(const SharedWindowState& state, std::uint64_t generation, const std::string& text,
                         const std::optional<SearchEngineSession>& session);

// One platform event (Toggle, OpenSettings, ThemeChanged, Exit) on the event loop.
void handle_platform_event(const SharedWindowState& state, platform::PlatformEvent event);
void hide_requested_handler(const SharedWindowState& state);
void open_settings_handler(const SharedWindowState& state);
void compact_expand_requested_handler(const SharedWindowState& state);
// The start-up show (with `show_on_startup`): shows, marks shown and arms the foreground watch.
Status show_launcher_at_start(const SharedWindowState& state);

// The dark flag of a configuration: "dark", "light", else the desktop's answer.
bool config_uses_dark_theme(const Config& config, const platform::Platform& platform);
// Theme colours and dark flag on both windows.
void apply_theme_to_windows(const SharedWindowState& state, const Config& config, bool dark);
// The configured family trimmed; empty (the toolkit's default) when none is configured.
std::string effective_font_family(const std::string& configured);

// The reloaded configuration on the window side (posted by the search worker).
void apply_reloaded_config(const SharedWindowState& state, const Config& config);
// After the font list was warmed up: a family that differs from the stored text is applied.
void apply_font_after_warmup(const SharedWindowState& state);

}  // namespace vemra::ui
