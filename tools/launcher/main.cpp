// The single-file launcher program. It has no window of its own: a failure is an error box
// captioned "Vemra" (on Linux also a line on the error stream).
#include <string>
#include <vector>

#include "launcher/error_box.h"
#include "launcher/launcher.h"
#include "updates/process.h"
#if !defined(_WIN32)
#include "updates/startup_host.h"
#endif

namespace {

void report_failure(const std::string& message) {
#if defined(_WIN32)
  // A program without a console: the box is all the user sees.
  (void)vemra::launcher::show_error_box(message);
#else
  vemra::launcher::report_to_error_stream(message);
  if (!vemra::startup::display_available()) return;
  (void)vemra::launcher::show_error_box(message);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  return vemra::launcher::launcher_main(vemra::updates::program_arguments(argc, argv), report_failure);
}
