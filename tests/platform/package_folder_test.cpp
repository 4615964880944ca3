#include "platform/package_folder.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vemra::platform {
namespace {

using test::TempDir;

#if !defined(_WIN32)
TEST(PackageFolder, FlatpakApplicationsHaveTheirDeployedFolder) {
  TempDir dir;
  const auto inst = dir / "flatpak";
  dir.write("flatpak/exports/share/applications/org.test.Paint.desktop", "[Desktop Entry]\n");
  std::filesystem::create_directories(inst / "app/org.test.Paint/current/active/files");
  dir.write("flatpak/exports/share/applications/org.test.Gone.desktop", "[Desktop Entry]\n");
  dir.write("plain/applications/org.test.Native.desktop", "[Desktop Entry]\n");
  const std::vector<std::filesystem::path> dirs = {dir / "plain/applications", inst / "exports/share/applications"};
  EXPECT_EQ(package_install_path("org.test.Paint!App", dirs), inst / "app/org.test.Paint/current/active");
  EXPECT_EQ(package_install_path("org.test.Gone!App", dirs), std::nullopt);
  EXPECT_EQ(package_install_path("org.test.Native!App", dirs), std::nullopt);
  EXPECT_EQ(package_install_path("org.test.Missing!App", dirs), std::nullopt);
}
#else
// Wine has no packaged applications: no package owns an ID, and nothing is looked for in files.
TEST(PackageFolder, AnApplicationNoPackageOwnsHasNoFolder) {
  EXPECT_EQ(package_install_path("Nobody.Owns_0000000000000!App"), std::nullopt);
}
#endif

}  // namespace
}  // namespace vemra::platform
