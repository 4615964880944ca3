#include <QtCore/QThread>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

#include <memory>

#include "platform/folder_picker.h"

namespace vemra::platform {

Result<std::optional<std::string>> pick_folder(std::optional<std::uint64_t> owner_window) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) return Error("the folder picker needs a widget application").context("create folder picker");
  if (QThread::currentThread() != app->thread())
    return Error("the folder picker runs on the user-interface thread").context("show folder picker");
  try {
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    std::unique_ptr<QWindow> owner;
    if (owner_window) {
      owner.reset(QWindow::fromWinId(static_cast<WId>(*owner_window)));
      dialog.winId();  // creates the native window so that it can have a transient parent
      if (owner && dialog.windowHandle() != nullptr) dialog.windowHandle()->setTransientParent(owner.get());
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (dialog.windowHandle() != nullptr) dialog.windowHandle()->setTransientParent(nullptr);
    if (!accepted) return std::optional<std::string>();
    const auto files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return Error("no folder was selected").context("read selected folder");
    return std::optional<std::string>(files.front().toStdString());
  } catch (const std::exception& e) {
    return Error(e.what()).context("show folder picker");
  }
}

}  // namespace vemra::platform
