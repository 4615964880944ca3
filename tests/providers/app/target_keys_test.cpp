#include "providers/app/target_keys_p.h"

#include <gtest/gtest.h>

#include "providers/app/diagnostics_p.h"
#include "support/temp_dir.h"

namespace vemra::discovery {
namespace {

using test::ScopedEnv;

#if defined(_WIN32)
TEST(TargetKeys, WindowsCanonicalPathsUseBackslashesAndLowerCase) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"C:/Program Files/App/../App/./APP.exe", "c:\\program files\\app\\app.exe"},
      {"\\\\server\\share\\Tools\\x.exe", "\\\\server\\share\\tools\\x.exe"},
      {"file:///C:/Tools/a%20b.exe", "c:\\tools\\a b.exe"},
      {"file://server/share/x.exe", "\\\\server\\share\\x.exe"},
      {"file://localhost/C:/Tools/x.exe", "c:\\tools\\x.exe"},
      {"shell:pidl64:AbC", "shell:pidl64:AbC"},
      {"SHELL:PIDL64:AbC", "shell:pidl64:abc"},
      {"C:\\..\\x", "x"},
      {"  D:\\Spiele\\ÄPFEL.EXE ", "d:\\spiele\\äpfel.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical_file_path(std::string_view(c.in)), c.out) << c.in;
  // Entries of two sources that name one program in two spellings share one key.
  LaunchEntry relative{AppSourceKind::Desktop, "C:\\d\\a.lnk", "Bin\\Tool.exe", "", Path("C:/Opt/T"), std::nullopt};
  LaunchEntry absolute{AppSourceKind::StartMenu, "C:\\d\\b.lnk", "c:\\opt\\t\\.\\bin\\TOOL.EXE", "-x", std::nullopt,
                       std::nullopt};
  EXPECT_EQ(launch_entry_fs_key(relative), "c:\\opt\\t\\bin\\tool.exe");
  EXPECT_TRUE(same_file_system_key(relative, absolute));
  EXPECT_EQ(file_system_key("shell:AppsFolder\\x!App"), std::nullopt);
}

// A network path is absolute: a working folder does not go in front of it, nor does a link's
// folder in front of its icon location.
TEST(TargetKeys, NetworkPathsStayWhatTheyAre) {
  struct Case {
    std::string target;
    std::string key;
  } cases[] = {
      {"\\\\server\\share\\Tools\\x.exe", "\\\\server\\share\\tools\\x.exe"},
      {"//server/share/Tools/x.exe", "\\\\server\\share\\tools\\x.exe"},
      {"\\\\?\\UNC\\server\\share\\x.exe", "\\\\?\\unc\\server\\share\\x.exe"},
      {"\\\\?\\C:\\Tools\\x.exe", "\\\\?\\c:\\tools\\x.exe"},
  };
  for (const Case& c : cases) {
    LaunchEntry entry{AppSourceKind::Desktop, "C:\\d\\a.lnk", Path(c.target), "", Path("C:\\Work"), std::nullopt};
    EXPECT_EQ(launch_entry_fs_key(entry), c.key) << c.target;
    EXPECT_EQ(resolve_shortcut_path("C:\\d\\x.lnk", Path(c.target).fs(), "C:\\f"), Path(c.target).fs()) << c.target;
  }
  // Relative to a share, a path stays on the share.
  LaunchEntry on_share{AppSourceKind::Desktop, "C:\\d\\a.lnk", "x.exe", "", Path("\\\\server\\share\\Tools"),
                       std::nullopt};
  EXPECT_EQ(launch_entry_fs_key(on_share), "\\\\server\\share\\tools\\x.exe");
  EXPECT_EQ(resolve_shortcut_path("\\\\server\\share\\links\\tool.lnk", std::filesystem::path(L"icons\\tool.ico"), "C:\\f"),
            std::filesystem::path(L"\\\\server\\share\\links\\icons\\tool.ico"));
}

TEST(TargetKeys, WindowsEnvironmentReferencesTakeTheWideEnvironment) {
  ScopedEnv root("VEMRA_TEST_ROOT", "C:\\Zoë");
  EXPECT_EQ(expand_env_references("%VEMRA_TEST_ROOT%\\a.exe"), "C:\\Zoë\\a.exe");
  EXPECT_EQ(resolve_shortcut_path("C:\\d\\x.lnk", std::filesystem::path(L"icons\\a.ico"), "C:\\f"),
            std::filesystem::path(L"C:\\d\\icons\\a.ico"));
}
#else
TEST(TargetKeys, CanonicalPathsResolveDotsAndFileUrlsKeepingCase) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"/opt/App/../App/./APP.exe", "/opt/App/APP.exe"},
      {"  /usr//bin/ ", "/usr/bin"},
      {"file:///opt/Tools/a%20b.exe", "/opt/Tools/a b.exe"},
      {"file://localhost/opt/x", "/opt/x"},
      {"shell:pidl64:AbC", "shell:pidl64:AbC"},
      {"/../x", "/x"},
      {"rel/../x", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical_file_path(std::string_view(c.in)), c.out) << c.in;
}

TEST(TargetKeys, ResolveLinksSwitchTakesTheFinalPath) {
  test::TempDir dir;
  auto real = dir.write("real/app.exe", "x");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  const std::string through = (dir / "link" / "app.exe").native();
  {
    ScopedEnv off("VEMRA_RESOLVE_LINKS", nullptr);
    EXPECT_EQ(canonical_file_path(std::string_view(through)), through);
  }
  ScopedEnv on("VEMRA_RESOLVE_LINKS", "");
  EXPECT_EQ(canonical_file_path(std::string_view(through)), std::filesystem::canonical(real).native());
}

#endif

TEST(TargetKeys, UrlIdentitiesFoldCaseDefaultPortFragmentAndBlanks) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {" HTTPS://Example.COM:443/a/./b/../c#frag ", "https://example.com/a/c"},
      {"https://example.com", "https://example.com/"},
      {"http://example.com:8080/x?q=a b", "http://example.com:8080/x?q=a%20b"},
      {"http:example.com", "http://example.com/"},
      {"https://bücher.example/", "https://xn--bcher-kva.example/"},
      {"http://[::1]:80/", "http://[::1]/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://", std::nullopt},
      {"ftp://example.com/", std::nullopt},
      {"mailto:a@b.c", std::nullopt},
      {"example.com", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(url_identity(c.in), c.out) << c.in;
  EXPECT_TRUE(is_web_url("http:example.com"));
  EXPECT_FALSE(is_web_url("mailto:x@y.z"));
  EXPECT_EQ(normalize_url("steam://rungameid/42#x"), "steam://rungameid/42");
  EXPECT_EQ(normalize_url("not a url"), std::nullopt);
}

TEST(TargetKeys, BrowserArgumentsGiveThePageIdentity) {
  EXPECT_EQ(url_identity_of_target("/usr/bin/firefox", std::string("--new-window \"https://Example.com/x#y\"")),
            "https://example.com/x");
  EXPECT_EQ(url_identity_of_target("/usr/bin/firefox", std::string("--private")), std::nullopt);
}

TEST(TargetKeys, AumidFromAppsFolderTargets) {
  EXPECT_EQ(aumid_from_target(" \"SHELL:appsfolder\\org.foo.Bar!App\" "), "org.foo.Bar!App");
  EXPECT_EQ(aumid_from_target("shell:AppsFolder\\   "), std::nullopt);
  EXPECT_EQ(aumid_from_target("/usr/bin/x"), std::nullopt);
}

#if !defined(_WIN32)
TEST(TargetKeys, FileSystemKeysSkipShellAndWebTargets) {
  EXPECT_EQ(file_system_key("shell:AppsFolder\\x!App"), std::nullopt);
  EXPECT_EQ(file_system_key("https://x.org/"), std::nullopt);
  EXPECT_EQ(file_system_key("/usr/bin/x"), "/usr/bin/x");
  LaunchEntry relative{AppSourceKind::Desktop, "/d/a.lnk", "bin/tool", "", Path("/opt/t"), std::nullopt};
  LaunchEntry absolute{AppSourceKind::StartMenu, "/d/b.lnk", "/opt/t/./bin/tool", "-x", std::nullopt, std::nullopt};
  EXPECT_EQ(launch_entry_fs_key(relative), "/opt/t/bin/tool");
  EXPECT_TRUE(same_file_system_key(relative, absolute));
}

TEST(TargetKeys, EnvironmentReferencesExpandOnceAndUnknownOnesStay) {
  ScopedEnv root("VEMRA_TEST_ROOT", "/sys%VEMRA_TEST_ROOT%");
  ScopedEnv unset("VEMRA_TEST_UNSET", nullptr);
  EXPECT_EQ(expand_env_references("%VEMRA_TEST_ROOT%\\a"), "/sys%VEMRA_TEST_ROOT%\\a");
  EXPECT_EQ(expand_env_references("%VEMRA_TEST_UNSET%/%VEMRA_TEST_ROOT%"), "%VEMRA_TEST_UNSET%//sys%VEMRA_TEST_ROOT%");
  EXPECT_EQ(resolve_shortcut_path("/d/x.lnk", std::filesystem::path("icons/a.ico"), "/f"), "/d/icons/a.ico");
  EXPECT_EQ(resolve_shortcut_path("/d/x.lnk", std::nullopt, "/f"), "/f");
}

#endif

TEST(TargetKeys, AlnumKeysAndPackageConflicts) {
  EXPECT_EQ(alnum_key("Visual Studio Code 2022!"), "visualstudiocode2022");
  SearchResult a;
  SearchResult b;
  a.app_user_model_id = "Org.Foo!App";
  b.app_user_model_id = "org.foo!app";
  EXPECT_FALSE(package_identity_conflict(a, b));
  b.app_user_model_id = "org.bar!app";
  EXPECT_TRUE(package_identity_conflict(a, b));
  b.app_user_model_id.reset();
  a.package_family_name = "x";
  EXPECT_FALSE(package_identity_conflict(a, b));
}

}  // namespace
}  // namespace vemra::discovery
