#include "updates/startup_host.h"

#include <cstdio>
#include <cstdlib>

#include "updates/process.h"
#include "utils/error_stream.h"

namespace vemra::startup {
namespace fs = std::filesystem;

bool display_available() {
#if defined(_WIN32)
  // Every Windows session has a desktop to show boxes on.
  return true;
#else
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  const std::string platform = qpa != nullptr ? qpa : "";
  if (platform.starts_with("offscreen") || platform.starts_with("minimal")) return false;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
#endif
}

StartupHost base_startup_host() {
  StartupHost host;
  host.start_program = [](const fs::path& program, const std::vector<std::string>& args) {
    return updates::start_program(program, args);
  };
  host.write_error = [](std::string_view text) { write_error_line(text); };
  host.show_startup_error = [w = host.write_error](std::string_view text) {
    w(text);
    w("\n");
  };
  host.pick_folder = []() -> Result<std::optional<std::string>> { return Error("no folder picker"); };
  host.ask_yes_no = [](std::string_view) { return std::optional<bool>(); };
  host.show_message = [w = host.write_error](std::string_view text, InfoIcon) {
    w(text);
    w("\n");
  };
  host.create_desktop_shortcut = [](const fs::path&) -> Result<bool> { return Error("no desktop shortcuts here"); };
  return host;
}

}  // namespace vemra::startup
