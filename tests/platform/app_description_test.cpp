#include "platform/app_description.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <objbase.h>
#endif

#include "pe_fixture.h"
#include "support/temp_dir.h"

namespace vemra::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;
using namespace pe_fixture;

class AppDescription : public ::testing::Test {
 protected:
  AppDescription()
      : data_home_("XDG_DATA_HOME", (dir_ / "data").string().c_str()),
        data_dirs_("XDG_DATA_DIRS", (dir_ / "system").string().c_str()),
        lang_("LANG", "de_DE.UTF-8"),
        lc_all_("LC_ALL", nullptr),
        lc_messages_("LC_MESSAGES", nullptr) {}
  TempDir dir_;
  ScopedEnv data_home_, data_dirs_, lang_, lc_all_, lc_messages_;
};

TEST_F(AppDescription, AppsFolderItemsAreDescribedByTheirEntry) {
#ifdef _WIN32
  GTEST_SKIP() << "freedesktop folders";
#endif
  dir_.write("system/applications/org.test.Files.desktop",
             "[Desktop Entry]\nType=Application\nName=Files\nComment=  Browse files  \n"
             "Comment[de]=Dateien durchsuchen\nExec=files\n");
  dir_.write("system/applications/org.test.Generic.desktop",
             "[Desktop Entry]\nType=Application\nName=G\nGenericName=Web Browser\nExec=g\n");
  dir_.write("system/applications/org.test.Resource.desktop",
             "[Desktop Entry]\nType=Application\nName=R\nComment=ms-resource:AppDescription\nExec=r\n");
  struct Case { const char* path; std::optional<std::string> description; };
  const Case cases[] = {
      {"shell:AppsFolder\\org.test.Files!App", "Dateien durchsuchen"},
      {"SHELL:APPSFOLDER/org.test.Files!App", "Dateien durchsuchen"},
      {"shell:AppsFolder\\org.test.Generic!App", "Web Browser"},
      {"shell:AppsFolder\\org.test.Resource!App", std::nullopt},
      {"shell:AppsFolder\\org.test.Missing!App", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_app_identity(c.path), c.description) << c.path;
  ScopedEnv english("LANG", "C");
  const auto file = dir_ / "system/applications/org.test.Files.desktop";
  EXPECT_EQ(describe_app_identity(file), "Browse files");
}

TEST_F(AppDescription, ProgramFilesUseTheirFileDescriptionAndAreCached) {
#ifdef _WIN32
  // From the multi-threaded apartment the AppsFolder lookup opens no single-threaded one, whose
  // hidden window makes a program wait for wine's desktop and the display: tens of seconds on a
  // busy machine. The services test takes the single-threaded path.
  struct Mta {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ~Mta() {
      if (SUCCEEDED(hr)) CoUninitialize();
    }
  } mta;
  ASSERT_TRUE(SUCCEEDED(mta.hr));
#endif
  const auto exe = write_bytes(dir_, "tool.exe", pe_image(version_block(
      {{"040904b0", {{"FileDescription", std::u16string(300, u'd')}}}}, std::vector<std::uint32_t>{0x04B00409})));
  EXPECT_EQ(describe_app_identity(exe), std::string(300, 'd'));  // no length limit here
  const auto plain = dir_.write("plain.bin", "no version resource");
  EXPECT_EQ(describe_app_identity(plain), std::nullopt);
  // An unchanged file is answered from the cache, even when its entry would now say more.
  dir_.write("data/applications/late.desktop", "[Desktop Entry]\nType=Application\nName=L\nExec=l\n");
  EXPECT_EQ(describe_app_identity("shell:AppsFolder\\late!App"), std::nullopt);
  dir_.write("data/applications/late.desktop", "[Desktop Entry]\nType=Application\nName=L\nComment=Now\nExec=l\n");
  EXPECT_EQ(describe_app_identity("shell:AppsFolder\\late!App"), std::nullopt);
}

TEST(LoadIndirectString, PlainTextAndReferences) {
  std::vector<std::string> asked;
  const IndirectStringResolver resolver = [&](std::string_view source) -> std::optional<std::string> {
    asked.emplace_back(source);
    if (source.find("Unresolved") != std::string_view::npos) return "ms-resource:still";
    return "  Resolved text ";
  };
  EXPECT_EQ(load_indirect_string("  plain text \n", std::nullopt, resolver), "plain text");
  EXPECT_EQ(load_indirect_string("   ", std::nullopt, resolver), std::nullopt);
  EXPECT_EQ(load_indirect_string("ms-resource:Desc", std::nullopt, resolver), std::nullopt);
  EXPECT_EQ(load_indirect_string("MS-RESOURCE:Desc", std::string_view("Pkg_1.0_x64__abc"), resolver), "Resolved text");
  EXPECT_EQ(load_indirect_string("ms-resource:Unresolved", std::string_view("P"), resolver), std::nullopt);
  EXPECT_EQ(load_indirect_string("@{Pkg?ms-resource://x}", std::nullopt, resolver), "Resolved text");
  EXPECT_EQ(load_indirect_string("@{Pkg?ms-resource://x}", std::nullopt), std::nullopt);  // no resolver here
  EXPECT_EQ(asked, (std::vector<std::string>{"@{Pkg_1.0_x64__abc?MS-RESOURCE:Desc}", "@{P?ms-resource:Unresolved}",
                                             "@{Pkg?ms-resource://x}"}));
}

}  // namespace
}  // namespace vemra::platform
