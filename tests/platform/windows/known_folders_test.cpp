#include "platform/windows/known_folders.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace vemra::windows {
namespace {

TEST(KnownFoldersTest, RoamingAndLocalAppDataAreDistinctExistingFolders) {
  const auto roaming = known_folder_path(KnownFolder::RoamingAppData);
  const auto local = known_folder_path(KnownFolder::LocalAppData);
  ASSERT_TRUE(roaming.has_value());
  ASSERT_TRUE(local.has_value());
  EXPECT_TRUE(roaming->is_absolute());
  EXPECT_TRUE(std::filesystem::is_directory(*roaming));
  EXPECT_TRUE(std::filesystem::is_directory(*local));
  EXPECT_NE(*roaming, *local);
  // The roaming folder is what the shell calls %APPDATA%.
  wchar_t appdata[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH) > 0) {
    EXPECT_EQ(std::filesystem::path(appdata), *roaming);
  }
}

TEST(KnownFoldersTest, OverrideLastsForItsScope) {
  const auto real = known_folder_path(KnownFolder::LocalAppData);
  {
    ScopedKnownFolder moved(KnownFolder::LocalAppData, std::filesystem::path(L"C:\\elsewhere"));
    EXPECT_EQ(known_folder_path(KnownFolder::LocalAppData), std::filesystem::path(L"C:\\elsewhere"));
    {
      ScopedKnownFolder failing(KnownFolder::LocalAppData, std::nullopt);
      EXPECT_FALSE(known_folder_path(KnownFolder::LocalAppData).has_value());
    }
    EXPECT_EQ(known_folder_path(KnownFolder::LocalAppData), std::filesystem::path(L"C:\\elsewhere"));
    EXPECT_EQ(known_folder_path(KnownFolder::RoamingAppData).has_value(), true);
  }
  EXPECT_EQ(known_folder_path(KnownFolder::LocalAppData), real);
}

}  // namespace
}  // namespace vemra::windows
