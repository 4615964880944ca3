#include "app/startup_dialogs.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/folder_picker.h"
#include "updates/startup_host.h"

namespace vemra::app {
namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }


// The widget application for one dialog, unless one runs already.
class DialogApplication {
 public:
  DialogApplication() {
    if (QCoreApplication::instance() == nullptr) app_ = std::make_unique<QApplication>(argc_, argv_);
  }

 private:
  static inline int argc_ = 1;
  static inline char name_[] = "vemra";
  static inline char* argv_[] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

void bring_to_front(QMessageBox& box) {
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.show();
  box.raise();
  box.activateWindow();
}

}  // namespace

Result<std::optional<std::string>> pick_startup_folder() {
  if (!startup::display_available()) return Error("there is no display to show the folder picker on");
  try {
    DialogApplication app;
    return platform::pick_folder(std::nullopt);
  } catch (const std::exception& e) {
    return Error(e.what());
  }
}

std::optional<bool> ask_startup_question(std::string_view question) {
  if (!startup::display_available()) return std::nullopt;
  try {
    DialogApplication app;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Vemra"), qs(question), QMessageBox::Yes | QMessageBox::No);
    bring_to_front(box);
    return box.exec() == QMessageBox::Yes;
  } catch (...) {
    return std::nullopt;
  }
}

void show_startup_message(std::string_view text, bool is_error) {
  if (!startup::display_available()) {
    std::fprintf(stderr, "Vemra: %.*s\n", static_cast<int>(text.size()), text.data());
    return;
  }
  try {
    DialogApplication app;
    QMessageBox box(is_error ? QMessageBox::Critical : QMessageBox::Information, QStringLiteral("Vemra"), qs(text),
                    QMessageBox::Ok);
    bring_to_front(box);
    box.exec();
  } catch (...) {
    std::fprintf(stderr, "Vemra: %.*s\n", static_cast<int>(text.size()), text.data());
  }
}

}  // namespace vemra::app
