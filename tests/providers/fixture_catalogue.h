// The test catalogue: a few entries of each kind, written for these tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "providers/windows_settings_data.h"
#include "support/temp_dir.h"

namespace vemra::windows_settings {

inline const WindowsSettingsData& fixture_catalogue() {
  static const WindowsSettingsData data = [] {
    const std::string dir = std::string(VEMRA_TEST_SOURCE_DIR) + "/fixtures/";
    auto parsed = parse_windows_settings_data(test::read_file(dir + "windows_settings_catalogue.json"),
                                              test::read_file(dir + "windows_settings_resources.json"));
    if (!parsed) {
      ADD_FAILURE() << parsed.error().message();
      std::abort();
    }
    return std::move(*parsed);
  }();
  return data;
}

inline const PowerToysSetting& fixture_entry(std::string_view name, std::string_view type) {
  for (const PowerToysSetting& entry : fixture_catalogue().entries) {
    if (entry.Name == name && entry.Type == type) return entry;
  }
  ADD_FAILURE() << "no fixture entry " << name;
  std::abort();
}

}  // namespace vemra::windows_settings
