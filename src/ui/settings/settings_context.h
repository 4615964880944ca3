// What every settings handler holds: the installed plugins, the two windows (weakly), the
// platform, the desktop operations and the queue of edits. Copied into each handler; the copies
// share the edit queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "ui/settings/settings_catalogue.h"
#include "ui/settings/settings_edits.h"
#include "ui/settings/settings_window.h"
#include "utils/result.h"

namespace vemra::ui::settings {

// What the update button asks of the update service, decided under its state's lock.
struct UpdateAction {
  enum class Kind { Ignore, Check, Install };
  Kind kind = Kind::Ignore;
  std::string version;  // of the release taken for installation
  bool operator==(const UpdateAction&) const = default;
};

// The update service as the settings window uses it; the application connects it.
struct SettingsUpdates {
  // Ignore while a check runs (or the state cannot be locked); Install when a checked release is
  // pending (it is taken out of the state); else marks a check as running and answers Check.
  std::function<UpdateAction()> begin;
  // Start the check or the installation of the release taken by `begin`; they report back
  // through `set_update_status` posted to the event loop.
  std::function<void(SettingsWindowWeak)> start_check;
  std::function<void(SettingsWindowWeak)> start_install;
};

// The desktop operations the settings change; the defaults are the real ones.
struct SettingsServices {
  std::function<Status(bool)> set_run_at_sign_in;
  std::function<Result<bool>(const std::filesystem::path&)> create_desktop_shortcut;
  std::function<Result<std::optional<std::string>>(std::optional<std::uint64_t>)> pick_folder;
  // VEMRA_PORTABLE_EXECUTABLE, else the running program.
  std::function<Result<std::string>()> locate_program;
  SettingsUpdates updates;
  // Pauses the global hotkey (true) or arms it again (false); none by default.
  std::function<void(bool)> pause_hotkey;
};
SettingsServices default_settings_services();

// What the settings handlers hold. Windows are held weakly and upgraded on the event loop.
struct SettingsContext {
  SettingsPlugins plugins;
  SettingsWindowWeak settings;
  // Follows the theme, fonts and language set here.
  std::weak_ptr<StyledWindow> launcher;
  platform::PlatformHandle platform;
  std::shared_ptr<std::atomic<bool>> animations_enabled;
  SettingsServices services = default_settings_services();
  // Shared by every copy: the edits of the window run one at a time, in order.
  std::shared_ptr<SettingsEdits> edits = std::make_shared<SettingsEdits>();
};

}  // namespace vemra::ui::settings
