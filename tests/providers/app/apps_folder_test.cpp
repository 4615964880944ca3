/*
 * Checks how the name of an AppsFolder item becomes an identity, a launch target and, for a
 * program, an executable. The tests call classify_apps_folder_item directly and pass in the
 * lookups for known folders and package folders as functions, so the results do not depend on
 * installed packages. The entry it returns is then also checked for aliases and turned into a
 * search record.
 */
#include "providers/app/apps_folder_p.h"

#include <gtest/gtest.h>

#include "utils/text.h"
#include "support/temp_dir.h"

namespace vemra::discovery {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgramFiles = "905e63b6-c1bf-494e-b29c-65b732d3d21a";

// Knows one folder, compared without regard to letter case. Another GUID gives nothing, and a name
// that begins with it then stays unexpanded.
std::optional<fs::path> known_folder(std::string_view guid) {
  if (equals_ignore_ascii_case(guid, kProgramFiles)) return Path("C:\\Program Files").fs();
  return std::nullopt;
}

// The known folder joined with the rest of the name, in the native form of the path.
#if defined(_WIN32)
const std::string kProgramInKnownFolder = "exe:c:\\program files\\vendor\\app\\app.exe";
#else
// Only the join uses "/" here; backslashes within the name are ordinary characters and stay.
const std::string kProgramInKnownFolder = "exe:c:\\program files/vendor\\app\\app.exe";
#endif

// An AUMID is launched through shell:AppsFolder, a web address directly, and the web address loses
// its outer blanks and its #top part and gets a lower-case host. A known-folder GUID is expanded
// only when a path follows it, and a closing backslash is dropped.
TEST(AppsFolderItems, ClassifiedAsApplicationsLinksProgramsOrShellItems) {
  struct Case {
    std::string name;
    std::string identity;
    std::string launch_target;
    bool executable;
  } cases[] = {
      {"Example.Notes_8x2k4m!App", "aumid:example.notes_8x2k4m!app", "shell:AppsFolder\\Example.Notes_8x2k4m!App",
       false},
      // "!" with ":" is no AUMID, and a prefix in other letter case is part of the name.
      {"C:!x", "shell:c:!x", "shell:AppsFolder\\C:!x", false},
      {"SHELL:APPSFOLDER\\Org.X", "shell:shell:appsfolder\\org.x", "shell:AppsFolder\\SHELL:APPSFOLDER\\Org.X", false},
      {" https://Example.com/a#top ", "url:https://example.com/a", "https://example.com/a", false},
      {"mailto:a@b.c", "shell:mailto:a@b.c", "shell:AppsFolder\\mailto:a@b.c", false},
      {"{905E63B6-C1BF-494E-B29C-65B732D3D21A}\\Vendor\\App\\app.exe\\",
       kProgramInKnownFolder, "", true},
      {"{905E63B6-C1BF-494E-B29C-65B732D3D21A}", "shell:{905e63b6-c1bf-494e-b29c-65b732d3d21a}",
       "shell:AppsFolder\\{905E63B6-C1BF-494E-B29C-65B732D3D21A}", false},
      {"{not-a-guid}\\x.exe", "exe:{not-a-guid}\\x.exe", "{not-a-guid}\\x.exe", true},
      {"{00000000-0000-0000-0000-000000000001}\\x.exe", "exe:{00000000-0000-0000-0000-000000000001}\\x.exe",
       "{00000000-0000-0000-0000-000000000001}\\x.exe", true},
  };
  for (const auto& c : cases) {
    const AppsFolderEntry e = classify_apps_folder_item(c.name, "Title", std::nullopt, known_folder);
    EXPECT_EQ(e.identity, c.identity) << c.name;
    // An empty launch target in a case means that it is not compared, not that it must be empty.
    if (!c.launch_target.empty()) {
      EXPECT_EQ(e.launch_target, Path(c.launch_target)) << c.name;
    }
    EXPECT_EQ(e.executable.has_value(), c.executable) << c.name;
    EXPECT_EQ(e.title, "Title");
    EXPECT_EQ(e.source_name, "AppsFolder");
  }
}

// The family is the part before "!"; the second technical text is that family with "." and "_"
// turned into blanks.
TEST(AppsFolderItems, AnAumidItemCarriesItsPackageFamily) {
  const AppsFolderEntry e = classify_apps_folder_item("Example.Notes_8x2k4m!App", "Notes", std::nullopt, known_folder);
  EXPECT_EQ(e.app_user_model_id, "Example.Notes_8x2k4m!App");
  EXPECT_EQ(e.package_family_name, "Example.Notes_8x2k4m");
  const auto records = apps_folder_item_record({e});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].metadata.technical, (std::vector<std::string>{"Example.Notes_8x2k4m!App", "Example Notes 8x2k4m"}));
  EXPECT_EQ(records[0].source, AppSource(AppSourceKind::AppsFolder));
}

// The part after "!" selects the Application element by its Id, and the file name of its
// executable, without the extension, becomes the alias: bin\NotesHost.exe gives NotesHost.
// tool.exe and Tool.EXE count as the same program, so Shared1 gets no alias.
TEST(AppsFolderItems, AnAumidItemTakesItsManifestExecutableAsAlias) {
  test::TempDir dir;
  dir.write("notes/AppxManifest.xml",
            "<Package><Applications>"
            "<Application Id=\"App\" Executable=\"bin\\NotesHost.exe\"/>"
            "<Application Id=\"Shared1\" Executable=\"tool.exe\"/><Application Id=\"Shared2\" Executable=\"Tool.EXE\"/>"
            "</Applications></Package>");
  std::vector<std::string> asked;
  const PackageFolderResolver package_folder = [&](std::string_view aumid) -> std::optional<fs::path> {
    asked.emplace_back(aumid);
    if (aumid.starts_with("Example.Notes_8x2k4m!")) return dir / "notes";
    return std::nullopt;
  };
  struct Case {
    std::string name;
    std::vector<std::string> aliases;
  } cases[] = {
      {"Example.Notes_8x2k4m!App", {"NotesHost"}},
      {"Example.Notes_8x2k4m!Shared1", {}},  // its executable is another application's too
      {"Example.Notes_8x2k4m!Missing", {}},
      {"Other.Pkg_1!App", {}},  // no package folder
  };
  for (const auto& c : cases) {
    const AppsFolderEntry e = classify_apps_folder_item(c.name, "Notes", std::nullopt, known_folder, package_folder);
    EXPECT_EQ(e.aliases, c.aliases) << c.name;
  }
  // Only AUMIDs are looked up.
  classify_apps_folder_item("Tools.Run", "Run", std::nullopt, known_folder, package_folder);
  // Four AUMID cases give four lookups; Tools.Run has no "!" and adds none.
  EXPECT_EQ(asked.size(), std::size(cases));
}

// With a file system path at hand the name no longer decides. Target and executable keep the
// letter case of the path, while the identity is lower-cased.
TEST(AppsFolderItems, AFileSystemPathWinsOverTheName) {
  const fs::path program = Path("C:\\Tools\\Run.EXE").fs();
  const AppsFolderEntry e = classify_apps_folder_item("Tools.Run", "Run", program, known_folder);
  EXPECT_EQ(e.launch_target, Path(program));
  EXPECT_EQ(e.executable, Path(program));
  EXPECT_EQ(e.identity, "exe:c:\\tools\\run.exe");
}

}  // namespace
}  // namespace vemra::discovery
