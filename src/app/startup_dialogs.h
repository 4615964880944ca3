// The boxes and the folder picker of the start-up path, which runs before the application's
// own widgets exist: each makes a short-lived widget application when there is none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace vemra::app {

// The folder picker; an error when there is no display to show it on.
Result<std::optional<std::string>> pick_startup_folder();
// A Yes/No question captioned "Vemra", brought to the front; nothing without a display.
std::optional<bool> ask_startup_question(std::string_view question);
// A message captioned "Vemra" with the information or the error icon; the error stream
// without a display.
void show_startup_message(std::string_view text, bool is_error);

}  // namespace vemra::app
