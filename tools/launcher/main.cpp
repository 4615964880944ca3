// The single-file launcher program. It has no window of its own: a failure is an error box
// captioned "Vemra" (and a line on the error stream).
#include <string>
#include <vector>

#include "launcher/error_box.h"
#include "launcher/launcher.h"
#include "updates/process.h"
#include "updates/startup_host.h"

namespace {

void report_failure(const std::string& message) {
  vemra::launcher::report_to_error_stream(message);
  if (!vemra::startup::display_available()) return;
  (void)vemra::launcher::show_error_box(message);
}

}  // namespace

int main(int argc, char** argv) {
  return vemra::launcher::launcher_main(vemra::updates::program_arguments(argc, argv), report_failure);
}
