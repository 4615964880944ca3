// The state of the launcher's handlers and their timer tasks, with the platform's events posted
// to them; they reach the settings window only through SettingsLink and StyledWindow. All of it
// belongs to the event loop, apart from the two flags the configuration reload writes on the
// search worker. Background jobs get copies in
// their requests. The query run, result view and activation work on the launcher's part
// (LauncherState); the rest are the cells only the handlers here need. Made once by the
// application run and shared by reference for the whole run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/config/config.h"
#include "core/engine/engine_refresh.h"
#include "platform/platform.h"
#include "ui/launcher/launcher_state.h"
#include "ui/shared/settings_link.h"
#include "ui/shared/window_appearance.h"
#include "utils/staleness_ticket.h"

namespace vemra::ui {

// The newest selected row and the query run it was selected in.
struct PendingSelection {
  bool present = false;
  std::int32_t index = 0;
  StalenessTicket::Token generation = 0;
};

// Paging of one answer inside a session: the run it belongs to, the last page asked for (the
// first extra page is 1), a load running, and the last page having added nothing.
struct VisibleRowsState {
  StalenessTicket::Token generation = 0;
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
  // The settings window once made, themed with the launcher.
  std::weak_ptr<StyledWindow> settings;
  // Fills and answers the settings window.
  std::shared_ptr<SettingsLink> settings_controller;
  // Makes the settings window and its controller the first time it is opened (set by the
  // application run; false when it cannot be made).
  std::function<bool()> make_settings_window;

  // Issued on every Toggle and before the start-up show; a foreground check of an older show stops.
  StalenessTicket launcher_show;
  // Written by the engine refresh on the search worker, read on the event loop.
  engine::SharedFlag follow_system_theme = std::make_shared<std::atomic<bool>>(true);
  engine::SharedFlag animations_enabled = std::make_shared<std::atomic<bool>>(true);
  // One session submit at a time.
  bool submit_in_flight = false;

  // Enter was pressed while the answer for the text was still on its way: it is carried out on
  // that answer. Every edit clears it.
  bool enter_pending = false;
  // The text the rewrite step just found no session keyword in, so the edit that follows it
  // need not look again.
  std::optional<std::string> text_without_session;

  // The selection handler's cells.
  PendingSelection pending_selection;
  bool selection_update_scheduled = false;

  // The visible-rows handler's cells: the newest range, whether a pass is due, and paging.
  std::optional<VisibleRange> pending_visible_range;
  bool visible_rows_pass_scheduled = false;
  VisibleRowsState visible_rows_state;

  // The query run the open context menu was opened in; a choice made after the query changed
  // does nothing.
  StalenessTicket::Token context_menu_query_run = 0;
};
using SharedWindowState = std::shared_ptr<WindowState>;

// The cells with their start values from the configuration; the launcher's engine, window and
// detail providers are the caller's to fill.
SharedWindowState make_window_state(const Config& config, platform::PlatformHandle platform);

// A shared handle on one of the launcher's flags, for the engine refresh; it keeps the state alive.
engine::SharedFlag launcher_flag(const SharedWindowState& state, std::atomic<bool> LauncherState::*flag);

}  // namespace vemra::ui
