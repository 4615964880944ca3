// The single-file launcher program. It has no window of its own: a failure is an error box
// captioned "Vemra" (and a line on the error stream).
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/launcher.h"

namespace {

// Qt ends the process when it cannot reach a display, so only an X or Wayland session counts.
bool display_available() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  const std::string platform = qpa != nullptr ? qpa : "";
  if (platform.starts_with("offscreen") || platform.starts_with("minimal")) return false;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

void show_error_box(const std::string& message) {
  vemra::launcher::report_to_error_stream(message);
  if (!display_available()) return;
  try {
    int argc = 1;
    char name[] = "vemra";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vemra"), QString::fromStdString(message), QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
  } catch (...) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  return vemra::launcher::launcher_main(std::vector<std::string>(argv, argv + argc), show_error_box);
}
