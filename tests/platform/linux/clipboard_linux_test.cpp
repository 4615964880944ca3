#include "platform/clipboard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/temp_dir.h"
#include "support/x11_session.h"

namespace vemra::platform {
namespace {

using test::ScopedEnv;

// What another program reads from the clipboard; our event loop keeps running meanwhile,
// since it must answer the selection request.
std::string read_clipboard_with_xclip() {
  QProcess xclip;
  xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
  QElapsedTimer t;
  t.start();
  while (xclip.state() != QProcess::NotRunning && t.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    xclip.waitForFinished(10);
  }
  return xclip.readAllStandardOutput().toStdString();
}

TEST(ClipboardLinux, FailsWithoutTheApplication) {
  const auto s = set_clipboard_text("x");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().chain(), "write system clipboard: there is no clipboard without the application");
}

TEST(ClipboardLinux, TextFromAnyThreadReachesOtherPrograms) {
  test::X11Session x11;
  ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
  int argc = 1;
  char name[] = "clipboard_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  const std::string ui_text = "copied on the UI thread \"quoted\" $(x)";
  ASSERT_TRUE(set_clipboard_text(ui_text).ok());
  EXPECT_EQ(read_clipboard_with_xclip(), ui_text);

  const std::string job_text = "Gr\xC3\xBC\xC3\x9F" "e \xE4\xBD\xA0\xE5\xA5\xBD\nsecond line";
  std::atomic<bool> finished = false;
  Status from_job;
  std::thread job([&] {
    from_job = set_clipboard_text(job_text);
    finished = true;
  });
  QElapsedTimer t;
  t.start();
  while (!finished && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  job.join();
  ASSERT_TRUE(from_job.ok()) << from_job.error().chain();
  EXPECT_EQ(read_clipboard_with_xclip(), job_text);
}

}  // namespace
}  // namespace vemra::platform
