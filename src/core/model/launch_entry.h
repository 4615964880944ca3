// Records that travel inside a search result: its metadata texts, package facts and the
// further ways to launch it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/enums.h"
#include "core/model/icon.h"
#include "core/model/path.h"

namespace vemra {

struct SearchMetadata {
  std::vector<std::string> keywords;
  std::vector<std::string> context;
  std::vector<std::string> technical;

  bool empty() const { return keywords.empty() && context.empty() && technical.empty(); }
  friend bool operator==(const SearchMetadata&, const SearchMetadata&) = default;
};

struct PackageMetadata {
  std::optional<std::string> full_name;
  std::optional<Path> install_location;
  std::optional<std::string> identity_name;
  friend bool operator==(const PackageMetadata&, const PackageMetadata&) = default;
};

struct LaunchEntry {
  AppSource source;
  Path path;
  Path target;
  std::string arguments;
  std::optional<Path> working_directory;
  std::optional<IconSpec> icon;
  friend bool operator==(const LaunchEntry&, const LaunchEntry&) = default;
};

// LaunchEntry { source: StartMenu, path: "...", target: "...", arguments: "",
// working_directory: None, icon: Some(Named("x")) } on one line.
void fmt_launch_entry(std::string& out, const LaunchEntry& entry);
void debug_append(std::string& out, const LaunchEntry& entry);

bool launch_entry_paths_are_utf8(const LaunchEntry& entry);

}  // namespace vemra
