// How a launch target is started on Linux: programs directly, desktop entries through their
// Exec line, documents, folders and URLs through xdg-open, elevation through pkexec.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell_launch.h"
#include "utils/result.h"

namespace vemra::platform::linux_desktop {

struct LaunchPlan {
  std::vector<std::string> argv;  // argv[0] is an absolute program path
  std::optional<std::string> working_directory;
  bool helper = false;  // xdg-open or pkexec: its exit status tells whether the launch worked
  bool operator==(const LaunchPlan&) const = default;
};

// Decides what to run for a target; nothing is started.
Result<LaunchPlan> plan_shell_launch(const LaunchRequest& request, std::optional<std::string_view> verb);

// The plan for one desktop entry file, with the launch arguments as its files or URLs.
Result<LaunchPlan> plan_desktop_entry_launch(const std::string& entry_path, const LaunchRequest& request,
                                             bool elevated);

}  // namespace vemra::platform::linux_desktop
