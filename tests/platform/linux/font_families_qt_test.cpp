#include "platform/font_families.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QString>

#include <algorithm>
#include <thread>

#include "support/temp_dir.h"

namespace vemra::platform {
namespace {

TEST(InstalledFontFamilies, NoApplicationGivesNothingAndKeepsNothing) {
  EXPECT_TRUE(installed_font_families().empty());
}

// The run lists the fonts on its own threads while the window is built; the settings window
// reads the list later on the event loop.
TEST(InstalledFontFamilies, ListedOnceOffTheEventLoopAndSharedWithEveryCaller) {
  test::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "font_families_qt_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  const std::vector<std::string>* listed[2] = {nullptr, nullptr};
  std::thread first([&] { listed[0] = &installed_font_families(); });
  std::thread second([&] { listed[1] = &installed_font_families(); });
  first.join();
  second.join();
  EXPECT_EQ(listed[0], listed[1]) << "computed once";

  const auto& families = installed_font_families();
  EXPECT_EQ(&families, listed[0]);
  ASSERT_FALSE(families.empty());
  EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
  for (std::size_t i = 1; i < families.size(); ++i) {
    const QString a = QString::fromStdString(families[i - 1]).toLower();
    const QString b = QString::fromStdString(families[i]).toLower();
    EXPECT_LT(a, b) << families[i - 1] << " / " << families[i];
  }
}

}  // namespace
}  // namespace vemra::platform
