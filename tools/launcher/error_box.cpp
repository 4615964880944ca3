#include "launcher/error_box.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#if defined(__ELF__)
#define VEMRA_ERROR_BOX_EXPORT __attribute__((visibility("default")))
#else
#define VEMRA_ERROR_BOX_EXPORT
#endif

extern "C" VEMRA_ERROR_BOX_EXPORT void vemra_show_error_box(const char* message) {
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

#if defined(_WIN32)
// Windows programs load their libraries lazily anyway: the box is linked in.
bool vemra::launcher::show_error_box(const std::string& message) {
  vemra_show_error_box(message.c_str());
  return true;
}
#endif
