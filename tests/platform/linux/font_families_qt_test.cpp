#include "platform/linux/font_families_qt.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QString>

#include <algorithm>
#include <thread>

#include "support/temp_dir.h"

namespace vemra::platform::linux_desktop {
namespace {

TEST(InstalledFontFamilies, NoApplicationGivesNothingAndKeepsNothing) {
  EXPECT_TRUE(installed_font_families().empty());
}

TEST(InstalledFontFamilies, ListedOnAWarmUpThreadThenPosted) {
  test::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "font_families_qt_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  int posted = 0;
  std::thread warm_up([&] {
    warm_up_font_database([&](UiTask task) { task(); return true; }, [&] { ++posted; });
  });
  warm_up.join();
  EXPECT_EQ(posted, 1);

  const auto& families = installed_font_families();
  ASSERT_FALSE(families.empty());
  EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
  for (std::size_t i = 1; i < families.size(); ++i) {
    const QString a = QString::fromStdString(families[i - 1]).toLower();
    const QString b = QString::fromStdString(families[i]).toLower();
    EXPECT_LT(a, b) << families[i - 1] << " / " << families[i];
  }
  EXPECT_EQ(&installed_font_families(), &families) << "computed once";
}

}  // namespace
}  // namespace vemra::platform::linux_desktop
