// The Windows Settings catalogue as the application-index provider asks for it: the engine
// localises control-panel and settings records and answers breadcrumb queries through it.
#pragma once

#include <memory>

#include "core/engine/app_index.h"
#include "providers/windows_settings_data.h"

namespace vemra::windows_settings {

// Answers from `data`, which must outlive the catalogue (the built-in data lives for the
// process).
std::shared_ptr<engine::SettingsCatalogue> make_settings_catalogue(const WindowsSettingsData& data);

}  // namespace vemra::windows_settings
