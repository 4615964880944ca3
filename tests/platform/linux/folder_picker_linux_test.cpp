#include "platform/folder_picker.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "support/x11_session.h"

namespace vemra::platform {
namespace {

using test::ScopedEnv;

class FolderPickerLinux : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    x11_ = new test::X11Session(test::X11SessionOptions{.window_manager = true});
    platform_ = new ScopedEnv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "folder_picker_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    delete platform_;
    delete x11_;
  }

  // Once the dialog is up, the user's keys arrive through the X server.
  static void when_dialog_shows(std::vector<std::vector<std::string>> commands) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, commands] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (dialog == nullptr || !dialog->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      const auto id = std::to_string(dialog->winId());
      x11_->run(std::vector<std::string>{"xdotool", "windowactivate", "--sync", id});
      for (const auto& c : commands) x11_->run(c);
    });
    poll->start(50);
  }

  static test::X11Session* x11_;
  static ScopedEnv* platform_;
  static QApplication* app_;
};

test::X11Session* FolderPickerLinux::x11_ = nullptr;
ScopedEnv* FolderPickerLinux::platform_ = nullptr;
QApplication* FolderPickerLinux::app_ = nullptr;

TEST_F(FolderPickerLinux, TypedFolderIsChosen) {
  test::TempDir dir;
  const auto chosen = dir / "My Folder";
  std::filesystem::create_directories(chosen);
  when_dialog_shows({{"xdotool", "key", "--clearmodifiers", "ctrl+a"},
                     {"xdotool", "type", "--delay", "5", chosen.string()},
                     {"xdotool", "key", "Return"}});
  auto r = pick_folder(std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error().chain();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ(std::filesystem::path(**r), chosen);
}

TEST_F(FolderPickerLinux, CancellingGivesNothing) {
  when_dialog_shows({{"xdotool", "key", "Escape"}});
  auto r = pick_folder(std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error().chain();
  EXPECT_FALSE(r->has_value());
}

}  // namespace
}  // namespace vemra::platform
