// The application program: finish an update or settle portable mode, then the run.
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_run.h"
#include "app/startup_dialogs.h"
#include "platform/desktop_shortcut.h"
#include "platform/message_box.h"
#include "updates/process.h"
#include "updates/program_entry.h"

int main(int argc, char** argv) {
  using namespace vemra;
  startup::StartupHost host = startup::base_startup_host();
  host.run_app = [&argc, argv] { return app::run_app(argc, argv); };
  host.show_startup_error = [](std::string_view text) { platform::show_startup_error(text); };
  host.pick_folder = [] { return app::pick_startup_folder(); };
  host.ask_yes_no = [](std::string_view question) { return app::ask_startup_question(question); };
  host.show_message = [](std::string_view text, startup::InfoIcon icon) {
    app::show_startup_message(text, icon == startup::InfoIcon::Error);
  };
  host.create_desktop_shortcut = [](const std::filesystem::path& exe) { return platform::create_desktop_shortcut(exe); };
  // On Windows argv is in the ANSI code page; the arguments come from the wide command line.
  Status status = startup::run_app_main(updates::program_arguments(argc, argv), host);
  if (!status.ok()) {
    const std::string report = startup::error_report(status.error());
    std::fwrite(report.data(), 1, report.size(), stderr);
    return 1;
  }
  return 0;
}
