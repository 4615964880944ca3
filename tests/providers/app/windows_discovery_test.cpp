// Discovery of the Windows sources through the provider, under wine: Start-menu and Desktop
// folders named by the environment, shell links written with the shell's own link object, the
// Control Panel mapping over a shell folder walk and the Settings rows with this system's facts.
#include <gtest/gtest.h>

#include <fstream>

#include "core/model/debug_text.h"
#include "utils/native_path.h"
#include "platform/windows/shell_link_windows.h"
#include "providers/app/control_panel_windows_p.h"
#include "providers/app/discovery_p.h"
#include "providers/app/lnk_fixture.h"
#include "providers/app/shortcut_file_p.h"
#include "providers/app/source_watchers.h"
#include "providers/app/target_keys_p.h"
#include "providers/windows_settings_data.h"
#include "utils/text.h"
#include "support/temp_dir.h"

namespace vemra::discovery {
namespace {

namespace fs = std::filesystem;
namespace wd = platform::windows_desktop;
using test::ScopedEnv;

std::string text(const fs::path& path) { return path_text(path); }

void write_bytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

void write_link(const fs::path& file, const fs::path& target, const std::wstring& arguments = L"",
                const fs::path& working = {}, const fs::path& icon = {}, int icon_index = 0) {
  fs::create_directories(file.parent_path());
  wd::ShellLinkFields fields;
  fields.target = target;
  fields.arguments = arguments;
  fields.working_directory = working;
  fields.icon_location = icon;
  fields.icon_index = icon_index;
  ASSERT_TRUE(wd::write_shell_link(file, fields).ok()) << text(file);
}

const SearchResult* find_title(const std::vector<SearchResult>& records, std::string_view title) {
  for (const auto& r : records) {
    if (r.title == title) return &r;
  }
  return nullptr;
}

// The prefix's own Start menus, as wine sets APPDATA and ProgramData: a fixture folder below the
// user's is found with the link fields and the folder's subfolders.
TEST(WindowsStartMenu, LinksInThePrefixStartMenuAreFound) {
  const auto roots = start_menu_roots();
  ASSERT_EQ(roots.size(), 2u);
  const fs::path root = roots[0] / L"Vemra Test Fixture";
  fs::remove_all(root);
  test::TempDir dir;
  write_link(root / L"Editor.lnk", dir.path() / L"editor.exe", L"--new-window", dir.path(), dir.path() / L"editor.ico", 2);
  write_link(root / L"Sub\\Viewer.LNK", dir.path() / L"viewer.exe");
  const auto records = scan_start_menu(AppIndexState{});
  fs::remove_all(root);
  const SearchResult* editor = find_title(records, "Editor");
  const SearchResult* viewer = find_title(records, "Viewer");
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(editor->launch_entries.at(0),
            (LaunchEntry{AppSourceKind::StartMenu, Path(root / L"Editor.lnk"), Path(dir.path() / L"editor.exe"),
                         "--new-window", Path(dir.path()), IconSpec::system_indexed(Path(dir.path() / L"editor.ico"), 2)}));
  EXPECT_EQ(viewer->launch_target, Path(root / L"Sub\\Viewer.LNK"));
  // A link without an icon location draws its target's icon; wine reports the target itself as
  // the location (index 0) where Windows reports none.
  const Path viewer_exe(dir.path() / L"viewer.exe");
  std::string shown;
  debug_format_icon_spec(shown, *viewer->icon);
  EXPECT_TRUE(viewer->icon == IconSpec::system(viewer_exe) || viewer->icon == IconSpec::system_indexed(viewer_exe, 0))
      << shown;
}

// Links the shell's link object will not load are read from their own structure: the LinkInfo
// target only, none of the string data after it.
TEST(WindowsShortcutFallback, OnlyTheLinkInfoTargetIsRead) {
  test::TempDir dir;
  const fs::path full = dir.path() / L"Full.lnk";
  write_bytes(full, test_lnk::with_foreign_class_id(
                        test_lnk::shell_link("C:\\Tools", "tool.exe", "--fast", "C:\\Work", 3, "C:\\Tools\\t.ico")));
  const fs::path relative = dir.path() / L"Relative.lnk";
  write_bytes(relative, test_lnk::with_foreign_class_id(test_lnk::relative_only_link(".\\tool.exe")));
  ASSERT_EQ(wd::read_shell_link_resolved(full), std::nullopt) << "the shell loaded a link of another class";
  ASSERT_EQ(wd::read_shell_link_resolved(relative), std::nullopt);

  ShortcutInfo want;
  want.target = fs::path(L"C:\\Tools\\tool.exe");
  EXPECT_EQ(read_shortcut_file(full), want);
  EXPECT_EQ(read_shortcut_file(relative), ShortcutInfo{});
}

// A user profile and a machine folder with their Start menus and Desktops, named by the
// variables Windows sets.
class WindowsDiscovery : public ::testing::Test {
 protected:
  fs::path user_programs() const { return dir_.path() / L"roaming\\Microsoft\\Windows\\Start Menu\\Programs"; }
  fs::path common_programs() const { return dir_.path() / L"machine\\Microsoft\\Windows\\Start Menu\\Programs"; }
  fs::path user_desktop() const { return dir_.path() / L"profile\\Desktop"; }
  fs::path apps() const { return dir_.path() / L"apps"; }

  test::TempDir dir_;
  ScopedEnv appdata_{"APPDATA", text(dir_.path() / L"roaming").c_str()};
  ScopedEnv program_data_{"ProgramData", text(dir_.path() / L"machine").c_str()};
  ScopedEnv profile_{"USERPROFILE", text(dir_.path() / L"profile").c_str()};
  ScopedEnv public_{"PUBLIC", nullptr};
  ScopedEnv local_{"LOCALAPPDATA", text(dir_.path() / L"local").c_str()};
  ScopedEnv program_files_{"ProgramFiles", nullptr};
};

TEST_F(WindowsDiscovery, RootsComeFromTheEnvironment) {
  EXPECT_EQ(start_menu_roots(), (std::vector<fs::path>{user_programs(), common_programs()}));
  EXPECT_EQ(desktop_roots(), (std::vector<fs::path>{user_desktop()}));
  EXPECT_EQ(folder_watch_list(), (std::vector<FolderWatch>{{user_programs(), DiscoverySource::StartMenu},
                                                           {common_programs(), DiscoverySource::StartMenu},
                                                           {user_desktop(), DiscoverySource::Desktop},
                                                           {dir_.path() / L"local\\Packages", DiscoverySource::AppsFolder}}));
}

TEST_F(WindowsDiscovery, StartMenuLinksBecomeRecordsWithTheirLinkFields) {
  const fs::path editor = apps() / L"Edit.exe";
  write_bytes(editor, "MZ");
  write_bytes(apps() / L"edit.ico", "");
  write_link(user_programs() / L"Tools\\Editor.lnk", editor, L"--new \"a b\"", apps(), apps() / L"edit.ico", 1);
  // The same program in the common Start menu, spelled with other slashes and letter case.
  write_link(common_programs() / L"EDITOR COPY.LNK", apps() / L"EDIT.EXE");
  write_link(user_programs() / L"Zo\u00eb.lnk", apps() / L"Zo\u00eb.exe");
  write_link(user_programs() / L"Icon only.lnk", apps() / L"edit.ico");
  write_bytes(user_programs() / L"Broken.lnk", std::string(80, 'x'));
  write_bytes(user_programs() / L"notes.txt", "x");
  write_bytes(user_programs() / L"Beside.exe", "MZ");

  AppIndexState state;
  state.config.start_menu = true;
  ASSERT_TRUE(refresh_app_source(state, DiscoverySource::StartMenu));
  const std::vector<SearchResult>& records = state.sources.at(DiscoverySource::StartMenu);
  std::vector<std::string> titles;
  for (const auto& r : records) titles.push_back(r.title);
  std::sort(titles.begin(), titles.end());
  // No record for the program beside the links, the icon-file target, the broken link or the text.
  EXPECT_EQ(titles, (std::vector<std::string>{"EDITOR COPY", "Editor", "Zo\xc3\xab"}));

  const SearchResult* r = find_title(records, "Editor");
  ASSERT_NE(r, nullptr);
  const fs::path link = user_programs() / L"Tools\\Editor.lnk";
  EXPECT_EQ(r->identity, "exe:" + canonical_file_path(editor));
  EXPECT_EQ(r->identity, "exe:" + vemra::ascii_lower(text(editor)));
  EXPECT_EQ(r->aliases, (std::vector<std::string>{"Edit"}));
  EXPECT_EQ(r->location, text(link));
  EXPECT_EQ(r->launch_target, Path(link));
  EXPECT_EQ(r->source, AppSource(AppSourceKind::StartMenu));
  const IconSpec icon = IconSpec::system_indexed(Path(apps() / L"edit.ico"), 1);
  EXPECT_EQ(r->icon, icon);
  ASSERT_EQ(r->launch_entries.size(), 1u);
  EXPECT_EQ(r->launch_entries[0], (LaunchEntry{AppSourceKind::StartMenu, Path(link), Path(editor), "--new \"a b\"",
                                               Path(apps()), icon}));

  // The two links to one program merge into one application with two launch entries.
  std::size_t editors = 0;
  for (const auto& merged : *state.index) {
    if (merged.identity == r->identity) {
      ++editors;
      EXPECT_EQ(merged.launch_entries.size(), 2u);
    }
  }
  EXPECT_EQ(editors, 1u);

  const SearchResult* zoe = find_title(records, "Zo\xc3\xab");
  ASSERT_NE(zoe, nullptr);
  EXPECT_EQ(zoe->identity, "exe:" + canonical_file_path(apps() / L"Zo\u00eb.exe"));
  EXPECT_NE(zoe->identity.find("zo\xc3\xab.exe"), std::string::npos);
}

TEST_F(WindowsDiscovery, DesktopTakesProgramsAndAFingerprintSeesNewLinks) {
  write_bytes(user_desktop() / L"Tool.EXE", "MZ");
  write_link(user_desktop() / L"Start.lnk", apps() / L"start.exe");
  AppIndexState state;
  state.config.desktop = true;
  ASSERT_TRUE(refresh_app_source(state, DiscoverySource::Desktop));
  const auto& records = state.sources.at(DiscoverySource::Desktop);
  ASSERT_EQ(records.size(), 2u);
  const SearchResult* tool = find_title(records, "Tool");
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->identity, "exe:" + vemra::ascii_lower(text(user_desktop() / L"Tool.EXE")));
  EXPECT_EQ(tool->source, AppSource(AppSourceKind::Desktop));

  const auto before = state.source_fingerprints.at(DiscoverySource::Desktop);
  EXPECT_FALSE(refresh_app_source(state, DiscoverySource::Desktop));  // nothing changed
  write_link(user_desktop() / L"More\\Other.lnk", apps() / L"other.exe");
  EXPECT_NE(source_fingerprint(DiscoverySource::Desktop, state), before);
  EXPECT_TRUE(refresh_app_source(state, DiscoverySource::Desktop));
  EXPECT_EQ(state.sources.at(DiscoverySource::Desktop).size(), 3u);
}

TEST_F(WindowsDiscovery, CustomFoldersReportWhatTheyCannotRead) {
  write_bytes(dir_.path() / L"custom\\Readme.TXT", "x");
  write_bytes(dir_.path() / L"custom\\Run.exe", "MZ");
  AppIndexState state;
  state.config.indexed_directories = {dir_.path() / L"custom", dir_.path() / L"missing"};
  state.config.indexed_extensions = {"txt"};
  const auto records = scan_custom_directories(state);
  ASSERT_EQ(records.size(), 2u);
  const SearchResult* readme = find_title(records, "Readme");
  ASSERT_NE(readme, nullptr);
  EXPECT_EQ(readme->identity, "file:" + vemra::ascii_lower(text(dir_.path() / L"custom\\Readme.TXT")));
}

// Wine's AppsFolder lists no installed applications; the shell pass still parses, binds and
// walks it, and whatever it lists is an application record.
// The shell pass's records come first, then the package pass's, one per identity within each
// (wine's package manager is missing, so there the package pass gives none).
TEST(WindowsAppsFolder, ShellPassThenPackagePassGiveApplicationRecords) {
  AppIndexState state;
  state.config.store_apps = true;
  refresh_app_source(state, DiscoverySource::AppsFolder);
  ASSERT_TRUE(state.sources.contains(DiscoverySource::AppsFolder));
  const auto entries = wd::list_package_app_entries();
  std::size_t package_records = 0;
  for (const auto& r : state.sources.at(DiscoverySource::AppsFolder)) {
    if (r.source == AppSource(AppSourceKind::Package)) {
      ++package_records;
      EXPECT_TRUE(r.identity.starts_with("aumid:")) << r.identity;
      EXPECT_TRUE(r.package_metadata.has_value()) << r.identity;
      continue;
    }
    EXPECT_EQ(package_records, 0u) << r.title << " after the package pass";
    EXPECT_EQ(r.source, AppSource(AppSourceKind::AppsFolder)) << r.title;
    EXPECT_TRUE(r.identity.starts_with("aumid:") || r.identity.starts_with("url:") || r.identity.starts_with("exe:") ||
                r.identity.starts_with("shell:"))
        << r.identity;
  }
  EXPECT_LE(package_records, entries.size());
  EXPECT_EQ(package_records == 0, entries.empty());
}

// Wine's Control Panel folder lists nothing, so the walk's mapping is shown on a folder of files:
// its entries become items sorted by title, and as tasks they launch through their ID lists.
TEST_F(WindowsDiscovery, ControlPanelItemsFromAShellFolderWalk) {
  const fs::path folder = dir_.path() / L"panel";
  write_bytes(folder / L"b Mouse.txt", "x");
  write_bytes(folder / L"A Display.txt", "x");
  WindowsControlPanelPlatform platform;
  const auto items = platform.enumerate_control_panel(text(folder), false);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].title.substr(0, 9), "A Display");
  EXPECT_EQ(items[0].id, "control-panel:" + vemra::ascii_lower(text(folder / L"A Display.txt")));
  EXPECT_EQ(items[0].launch_path, Path(folder / L"A Display.txt"));
  EXPECT_TRUE(native_path_text(items[0].icon_path.fs()).starts_with("shell:pidl64:"));
  EXPECT_FALSE(items[0].parent_canonical_name);

  const auto tasks = platform.enumerate_control_panel(text(folder), true);
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_TRUE(tasks[0].id.starts_with("control-panel-task:"));
  EXPECT_EQ(tasks[0].launch_path, tasks[0].icon_path);
  EXPECT_TRUE(native_path_text(tasks[0].launch_path.fs()).starts_with("shell:pidl64:"));
  EXPECT_TRUE(platform.enumerate_control_panel(text(dir_.path() / L"missing"), false).empty());
}

TEST_F(WindowsDiscovery, ControlPanelSourceReadsThisSystemsFacts) {
  WindowsControlPanelPlatform platform;
  // Wine keeps a Windows build number in the registry, as Windows does.
  const auto build = platform.registry_string(windows_settings::RegistryRoot::LocalMachine,
                                              "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber");
  ASSERT_TRUE(build);
  EXPECT_FALSE(build->empty());
  EXPECT_FALSE(platform.registry_string(windows_settings::RegistryRoot::CurrentUser, "Software\\Vemra\\Missing", "x"));
  EXPECT_TRUE(platform.battery_flag());
  EXPECT_TRUE(platform.raw_input_devices());

  // With the Settings app in the Windows folder the catalogue's pages are offered, those of
  // earlier builds than the registry's left out.
  write_bytes(dir_.path() / L"win\\ImmersiveControlPanel\\SystemSettings.exe", "MZ");
  ScopedEnv windir("WINDIR", text(dir_.path() / L"win").c_str());
  auto catalogue = windows_settings::parse_windows_settings_data(
      R"({"Settings": [
            {"Name": "Display", "Type": "AppSettingsApp", "Command": "ms-settings:display"},
            {"Name": "Gone", "Type": "AppSettingsApp", "Command": "ms-settings:gone", "DeprecatedInBuild": 2}]})",
      R"({"Display": "Display", "Gone": "Gone"})");
  ASSERT_TRUE(catalogue.ok());
  const auto rows = scan_control_panel_source(platform, *catalogue);
  std::vector<std::string> targets;
  for (const auto& row : rows) targets.push_back(native_path_text(row.launch_target.fs()));
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<std::string>{"ms-settings:display"}));
}

}  // namespace
}  // namespace vemra::discovery
