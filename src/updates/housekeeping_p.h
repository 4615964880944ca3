// Small start-up chores of a portable installation: refresh its built-in plugins, copy plugin
// trees, fill a new portable data folder, and offer a desktop shortcut once.
#pragma once

#include <filesystem>

#include "updates/startup_host.h"
#include "utils/result.h"

namespace vemra::startup {

inline constexpr const char* kBundleMarker = ".vemra-bundle-build-id";
inline constexpr const char* kShortcutChoiceMarker = ".vemra-shortcut-choice-v3";

// Copies VEMRA_BUNDLED_PLUGIN_DIR into <folder>/plugins when its build marker differs from the
// one there (or one of them is missing). Unset, not a folder or without a marker: nothing.
Status sync_bundled_plugins(const std::filesystem::path& folder);

// Folders are copied recursively, regular files replace their namesakes, links are skipped;
// files only the target has are kept. The first error stops the copy.
Status copy_plugin_tree(const std::filesystem::path& source, const std::filesystem::path& target);

// Fills <portable>/data from the per-user folders of this product and of its former name;
// what is already there is kept.
Status migrate_portable_data(const std::filesystem::path& portable_folder);

// Asks once per folder whether to create a desktop shortcut to `executable`; a start without
// anyone to ask (no display) records nothing.
void offer_desktop_shortcut(const std::filesystem::path& executable, const std::filesystem::path& folder,
                            const StartupHost& host);

}  // namespace vemra::startup
