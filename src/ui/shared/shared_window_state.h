// The state the launcher's and settings window's handlers, their timer tasks, background jobs
// and the platform-event tasks share. The query run, result view and activation work on the
// launcher's part (LauncherState); the rest are the cells only the handlers here need. Made
// once by the application run and shared by reference for the whole run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/config/config.h"
#include "core/engine/engine_refresh.h"
#include "core/engine/query_context.h"
#include "platform/platform.h"
#include "ui/launcher/launcher_state.h"
#include "ui/shared/settings_link.h"

namespace vemra::ui {

class SettingsWindow;

// The newest selected row and the query generation it was selected in (event loop only).
struct PendingSelection {
  bool present = false;
  std::int32_t index = 0;
  std::uint64_t generation = 0;
};

// Paging of one answer inside a session: the generation it belongs to, the last page asked
// for (the first extra page is 1), a load running, and the last page having added nothing.
struct VisibleRowsState {
  std::uint64_t generation = 0;
  std::uint64_t page = 0;
  bool in_flight = false;
  bool exhausted = false;
  bool operator==(const VisibleRowsState&) const = default;
};

// Rows [first, end) around the rows in view.
struct VisibleRange {
  std::int32_t first = 0;
  std::int32_t end = 0;
  bool operator==(const VisibleRange&) const = default;
};

struct WindowState {
  SharedLauncherState launcher;
  platform::PlatformHandle platform;
  std::weak_ptr<SettingsWindow> settings;
  // Fills and answers the settings window.
  std::shared_ptr<SettingsLink> settings_controller;
  // Makes the settings window and its controller the first time it is opened (set by the
  // application run; false when it cannot be made). Event loop only.
  std::function<bool()> make_settings_window;

  // +1 on every Toggle and before the start-up show; a foreground check of an older show stops.
  std::atomic<std::uint64_t> show_generation{0};
  // Written by the engine refresh on the search worker, read on the event loop.
  engine::SharedFlag follow_system_theme = std::make_shared<std::atomic<bool>>(true);
  engine::SharedFlag animations_enabled = std::make_shared<std::atomic<bool>>(true);
  // One session submit at a time.
  std::atomic<bool> submit_in_flight{false};

  // Enter was pressed while the answer for the text was still on its way: it is carried out on
  // that answer. Every edit clears it (event loop only).
  bool enter_pending = false;
  // The run the window shows or waits for. Every piece of query work the window starts (the
  // query job, a page load, a session submit) carries a copy, so that the next run's start,
  // which invalidates it, stops all of them (event loop only).
  engine::QueryContext current_query;
  // The text the rewrite step just found no session keyword in, so the edit that follows it
  // need not look again (event loop only).
  std::optional<std::string> text_without_session;

  // Event-loop cells of the selection handler.
  PendingSelection pending_selection;
  bool selection_update_scheduled = false;

  // Event-loop cells of the visible-rows handler: the newest range and whether a pass is due.
  std::optional<VisibleRange> pending_visible_range;
  bool visible_rows_pass_scheduled = false;
  Guarded<VisibleRowsState> visible_rows_state;

  // The query generation the open context menu was opened in; a choice made after the query
  // changed does nothing.
  std::atomic<std::uint64_t> context_menu_query_generation{0};
};
using SharedWindowState = std::shared_ptr<WindowState>;

// The cells with their start values from the configuration; the launcher's engine, window and
// detail providers are the caller's to fill.
SharedWindowState make_window_state(const Config& config, platform::PlatformHandle platform);

// A shared handle on one of the launcher's flags, for the engine refresh; it keeps the state alive.
engine::SharedFlag launcher_flag(const SharedWindowState& state, std::atomic<bool> LauncherState::*flag);

}  // namespace vemra::ui
