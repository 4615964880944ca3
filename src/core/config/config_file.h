// Where the settings live and how they are loaded and saved. Settings are not shared in memory
// between threads: every user loads the file afresh and saves the whole record; the last save
// wins, and every save replaces the file atomically.
#pragma once

#include <filesystem>

#include "core/config/config.h"
#include "utils/result.h"

namespace vemra {

// "data" inside VEMRA_PORTABLE_DIR whenever that is set (even empty), else "vemra" under
// $XDG_CONFIG_HOME (default ~/.config), else "vemra" under the current folder.
std::filesystem::path data_dir();
std::filesystem::path config_file_path();
// "config.json" of the former product, read once when ours is missing and never changed.
std::filesystem::path former_config_file_path();

// The file's settings with both one-time migrations. A missing file gives the defaults.
Result<Config> load_config();

struct LoadedConfig {
  Config config;
  // False when the defaults stand in for a file that could not be loaded; callers must not
  // save them over it.
  bool loaded = false;
};

// Never fails: on error reports one line on the error stream and gives the defaults.
LoadedConfig load_config_or_default();

Status save_config(const Config& config);
Status save_config_to(const Config& config, const std::filesystem::path& path);

// Once per configuration folder, as told by a marker file beside it: the old default hotkey
// "Alt+Space" becomes the double tap of Ctrl.
Status migrate_default_hotkey(Config& config, const std::filesystem::path& config_path);

// Reads, converts and normalises one file; a missing file gives the defaults.
Result<Config> load_config_from(const std::filesystem::path& path);

}  // namespace vemra
