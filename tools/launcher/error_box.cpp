#include "launcher/error_box.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

extern "C" __attribute__((visibility("default"))) void vemra_show_error_box(const char* message) {
  try {
    int argc = 1;
    char name[] = "vemra";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vemra"), QString::fromUtf8(message), QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
  } catch (...) {
  }
}
