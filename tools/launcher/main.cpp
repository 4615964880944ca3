// The single-file launcher program. It has no window of its own: a failure is an error box
// captioned "Vemra" (and a line on the error stream).
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "updates/startup_host.h"

namespace {


void show_error_box(const std::string& message) {
  vemra::launcher::report_to_error_stream(message);
  if (!vemra::startup::display_available()) return;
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
