// What the start-up path needs from the desktop and the application: boxes, the folder picker,
// the desktop shortcut and the run itself. The program fills it; tests give their own answers.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace vemra::startup {

enum class InfoIcon { Information, Error };

struct StartupHost {
  // The application proper; called last on every normal start.
  std::function<Status()> run_app;
  // Error box captioned "Vemra 启动".
  std::function<void(std::string_view text)> show_startup_error;
  // The folder chosen, nothing when cancelled, or an error.
  std::function<Result<std::optional<std::string>>()> pick_folder;
  // Yes/No box captioned "Vemra"; true for Yes, nothing when no box could be shown.
  std::function<std::optional<bool>(std::string_view question)> ask_yes_no;
  // Box captioned "Vemra" with the given icon.
  std::function<void(std::string_view text, InfoIcon icon)> show_message;
  // true: created; false: one was already there.
  std::function<Result<bool>(const std::filesystem::path& executable)> create_desktop_shortcut;
  // Starts a program without waiting.
  std::function<Status(const std::filesystem::path& program, const std::vector<std::string>& args)> start_program;
  // The error stream.
  std::function<void(std::string_view text)> write_error;
};

// The host of the real program, without the desktop parts (the program adds those): starts
// programs for real, writes to stderr.
StartupHost base_startup_host();

// A display a box could be shown on: an X or Wayland session, and not a headless Qt platform
// (Qt ends the process when it cannot reach a display, so look before making a window).
bool display_available();

}  // namespace vemra::startup
