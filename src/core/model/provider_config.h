#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "utils/json/describe.h"

namespace vemra {

// The application sources that the index scans. Also stored in the index cache, so that a
// changed source selection makes the search worker rescan instead of restoring.
struct ProviderConfig {
  bool store_apps = true;
  bool start_menu = true;
  bool desktop = true;
  bool control_panel = true;
  std::vector<std::filesystem::path> indexed_directories;
  // Without dots, lower case.
#ifdef _WIN32
  std::vector<std::string> indexed_extensions = {"lnk", "url", "exe"};
#else
  // Programs here carry no extension; desktop entries are the launchable files.
  std::vector<std::string> indexed_extensions = {"desktop", "lnk", "url"};
#endif

  bool operator==(const ProviderConfig&) const = default;
};

ProviderConfig default_provider_config();

// Object form (missing members take the defaults, a repeated member is "duplicate field" when
// read from text) or positional form; "struct ProviderConfig" otherwise.
const json::RecordDesc<ProviderConfig>& json_descriptor(json::Tag<ProviderConfig>);

}  // namespace vemra
