/*
 * Checks how settings panels found as freedesktop entries, and the Windows Settings catalogue,
 * become one list of search records. SettingsEntries writes two application folders and sets the
 * XDG and locale variables; the platform walks those folders into items and tasks, and
 * scan_control_panel_source turns them into records, adding catalogue rows when a Windows folder
 * with the Settings app is there. FixturePlatform keeps the real folder walk but answers registry
 * and hardware questions from settable facts, which must be filled in before the scan. The last
 * tests take the build number parser and the merge of records by key on their own.
 */
#include "providers/app/control_panel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture_catalogue.h"
#include "fixture_facts.h"
#include "providers/app/control_panel_desktop.h"
#include "providers/windows_settings_catalog.h"
#include "support/temp_dir.h"

namespace vemra::discovery {
namespace {

namespace fs = std::filesystem;
namespace ws = windows_settings;

// Two application folders with settings panels and entries that are not (or not here) ones.
class SettingsEntries {
 public:
  // The variables decide what the walk yields: the GNOME desktop is matched against OnlyShowIn and
  // NotShowIn, and the German locale picks Name[de]. The initialisers already build paths from
  // dir_, while the files are written afterwards in the body.
  SettingsEntries()
      : data_home_("XDG_DATA_HOME", (dir_ / "home").c_str()),
        data_dirs_("XDG_DATA_DIRS", (dir_ / "system").c_str()),
        desktop_("XDG_CURRENT_DESKTOP", "GNOME"),
        locale_("LC_ALL", "de_DE.UTF-8") {
    // NoDisplay=true does not keep a settings panel out of the list, unlike Hidden=true below. The
    // keywords carry spaces, an empty element and a repeat in other case, and the action named
    // broken has no Exec line, so it must give no task.
    dir_.write("home/applications/gnome-display-panel.desktop",
               "[Desktop Entry]\nType=Application\nName=Displays\nName[de]=Anzeige\nNoDisplay=true\n"
               "Categories=GNOME;Settings;HardwareSettings;\nKeywords=Monitor;Screen; monitor ;;Resolution;\n"
               "Exec=gnome-control-center display\nActions=arrange;night;broken;\n\n"
               "[Desktop Action arrange]\nName=Arrange displays\nExec=gnome-control-center display --arrange\n\n"
               "[Desktop Action night]\nName=Night Light\nExec=\"/opt/night light\" --on %u\n\n"
               "[Desktop Action broken]\nName=No command\n");
    // Same file name as the panel in the home folder. The home folder comes first in dirs(), so
    // this one is shadowed and the title Masked must not show up.
    dir_.write("system/applications/gnome-display-panel.desktop",
               "[Desktop Entry]\nType=Application\nName=Masked\nCategories=Settings;\nExec=masked\n");
    // A subfolder becomes part of the desktop file ID, joined with a dash: kde/printers.desktop is
    // listed as kde-printers.desktop.
    dir_.write("home/applications/kde/printers.desktop",
               "[Desktop Entry]\nType=Application\nName=printers\nCategories=Settings;\nExec=printers\n");
    // The file name without its extension equals the canonical name of a Control Panel item in the
    // catalogue, which is what lets the scan tests enrich this entry. Its capitals also show that
    // the item id is lower-cased while the canonical name is not.
    dir_.write("system/applications/Microsoft.Fonts.desktop",
               "[Desktop Entry]\nType=Application\nName=Fonts\nCategories=Settings;\nExec=fonts\n");
    // Valid and visible, but without the Settings category, so it is no panel.
    dir_.write("system/applications/firefox.desktop",
               "[Desktop Entry]\nType=Application\nName=Firefox\nCategories=Network;WebBrowser;\nExec=firefox\n");
    // This entry and those after it each carry the Settings category or are malformed, and each
    // drops out for its own reason: hidden, meant for another desktop, excluded on GNOME, TryExec
    // program absent, wrong type, no name, no entry group.
    dir_.write("system/applications/hidden.desktop",
               "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\nCategories=Settings;\nExec=x\n");
    dir_.write("system/applications/kde-only.desktop",
               "[Desktop Entry]\nType=Application\nName=KDE only\nOnlyShowIn=KDE;\nCategories=Settings;\nExec=x\n");
    dir_.write("system/applications/not-gnome.desktop",
               "[Desktop Entry]\nType=Application\nName=Not GNOME\nNotShowIn=GNOME;\nCategories=Settings;\nExec=x\n");
    dir_.write("system/applications/missing-program.desktop",
               "[Desktop Entry]\nType=Application\nName=Missing\nTryExec=/nonexistent/vemra-program\n"
               "Categories=Settings;\nExec=x\n");
    dir_.write("system/applications/link.desktop",
               "[Desktop Entry]\nType=Link\nName=Link\nCategories=Settings;\nURL=https://example.org/\n");
    dir_.write("system/applications/nameless.desktop", "[Desktop Entry]\nType=Application\nCategories=Settings;\n");
    dir_.write("system/applications/broken.desktop", "not a desktop entry\n");
  }
  fs::path home_apps() const { return dir_ / "home/applications"; }
  fs::path system_apps() const { return dir_ / "system/applications"; }
  // The order is the precedence: for a file ID present in both folders the first folder wins.
  std::vector<fs::path> dirs() const { return {home_apps(), system_apps()}; }

 private:
  // Must stay the first member. Members are initialised in declaration order, and data_home_ and
  // data_dirs_ take their values from this folder.
  test::TempDir dir_;
  test::ScopedEnv data_home_;
  test::ScopedEnv data_dirs_;
  test::ScopedEnv desktop_;
  test::ScopedEnv locale_;
};

// Keeps the order of the items, so comparing the result checks order, count and absence of
// unwanted entries at once.
std::vector<std::string> ids_of(const std::vector<ControlPanelItem>& items) {
  std::vector<std::string> ids;
  for (const ControlPanelItem& item : items) ids.push_back(item.id);
  return ids;
}

TEST(DesktopControlPanel, SettingsEntriesAreItemsInTitleOrder) {
  SettingsEntries entries;
  DesktopControlPanelPlatform platform(entries.dirs());
  const auto items = platform.enumerate_control_panel(kControlPanelFolder, false);
  // The order follows the shown titles, not the ids: Anzeige, Fonts, printers. By id, kde-printers
  // would come before microsoft.fonts.
  EXPECT_EQ(ids_of(items), (std::vector<std::string>{"control-panel:gnome-display-panel.desktop",
                                                     "control-panel:microsoft.fonts.desktop",
                                                     "control-panel:kde-printers.desktop"}));
  const ControlPanelItem& display = items[0];
  EXPECT_EQ(display.title, "Anzeige");
  // From "Monitor;Screen; monitor ;;Resolution;" the elements are trimmed, the empty one is
  // dropped, and "monitor" goes as a repeat of "Monitor" because case is ignored; the first
  // spelling stays.
  EXPECT_EQ(display.keywords, (std::vector<std::string>{"Monitor", "Screen", "Resolution"}));
  EXPECT_EQ(display.canonical_names, std::vector<std::string>{"gnome-display-panel"});
  // An item launches through its desktop file, with no arguments; a task, in the next test,
  // launches the program of its action's Exec line instead.
  EXPECT_EQ(display.launch_path, Path(entries.home_apps() / "gnome-display-panel.desktop"));
  EXPECT_EQ(display.icon_path, display.launch_path);
  EXPECT_EQ(display.launch_arguments, "");
  EXPECT_FALSE(display.parent_canonical_name);
  EXPECT_EQ(items[1].canonical_names, std::vector<std::string>{"Microsoft.Fonts"});
  // A folder name the platform does not know gives an empty list, not an error.
  EXPECT_TRUE(platform.enumerate_control_panel("shell:Elsewhere", false).empty());
}

TEST(DesktopControlPanel, DesktopActionsAreTasks) {
  SettingsEntries entries;
  DesktopControlPanelPlatform platform(entries.dirs());
  const auto tasks = platform.enumerate_control_panel(kControlPanelTasksFolder, true);
  // An assertion that stops the test, since the lines below index both tasks. The ids are the
  // panel's file ID plus # and the action name; the action without a command is missing.
  ASSERT_EQ(ids_of(tasks), (std::vector<std::string>{"control-panel-task:gnome-display-panel.desktop#arrange",
                                                     "control-panel-task:gnome-display-panel.desktop#night"}));
  EXPECT_EQ(tasks[0].title, "Arrange displays");
  EXPECT_EQ(tasks[0].launch_path, Path("gnome-control-center"));
  EXPECT_EQ(tasks[0].launch_arguments, "display --arrange");
  EXPECT_EQ(tasks[0].icon_path, Path(entries.home_apps() / "gnome-display-panel.desktop"));
  EXPECT_EQ(tasks[0].parent_canonical_name, "gnome-display-panel");
  // Exec="/opt/night light" --on %u is split with its quotes honoured, so the space stays within
  // the program path. The field code %u is dropped because there is no URL to pass, leaving only
  // --on.
  EXPECT_EQ(tasks[1].launch_path, Path("/opt/night light"));
  EXPECT_EQ(tasks[1].launch_arguments, "--on");

  // The record takes the parent's canonical name both as location and as search context, and
  // repeats the launch arguments in its single launch entry, so the two places must agree.
  const SearchResult record = control_panel_record(tasks[1]);
  EXPECT_EQ(record.category, ResultCategory::ControlPanel);
  EXPECT_EQ(record.location, "gnome-display-panel");
  EXPECT_EQ(record.metadata.context, std::vector<std::string>{"gnome-display-panel"});
  EXPECT_EQ(record.launch_target, Path("/opt/night light"));
  EXPECT_EQ(record.launch_arguments, "--on");
  ASSERT_EQ(record.launch_entries.size(), 1u);
  EXPECT_EQ(record.launch_entries[0].arguments, "--on");
  EXPECT_EQ(record.icon, IconSpec::system(tasks[1].icon_path));
}

// The freedesktop walk with the registry and hardware facts of a fixture.
class FixturePlatform : public DesktopControlPanelPlatform {
 public:
  using DesktopControlPanelPlatform::DesktopControlPanelPlatform;
  std::optional<std::string> registry_string(ws::RegistryRoot root, std::string_view key,
                                             std::string_view value) override {
    return facts.registry_string(root, key, value);
  }
  std::optional<std::uint8_t> battery_flag() override { return facts.battery_flag(); }
  std::optional<std::vector<ws::RawInputDevice>> raw_input_devices() override { return facts.raw_input_devices(); }
  std::optional<std::size_t> wlan_interface_count() override { return facts.wlan_interface_count(); }
  std::optional<std::vector<std::optional<std::string>>> installed_package_names() override {
    return facts.installed_package_names();
  }
  // Public so that a test can set registry values on the platform before scanning; the overrides
  // above only forward to it.
  ws::FixtureFacts facts;
};

class WindowsFolderScan : public testing::Test {
 protected:
  // windir_ takes its value from windows_, so windows_ has to be declared before it. The files are
  // written in the body, which is early enough because the folder is read only when a test scans.
  WindowsFolderScan() : windir_("WINDIR", windows_.path().c_str()) {
    windows_.write("ImmersiveControlPanel/SystemSettings.exe", "MZ");
    windows_.write("ImmersiveControlPanel/images/logo.targetsize-32.png", "png");
    windows_.write("System32/control.exe", "MZ");
  }
  // The pointer refers into rows and is valid only while that vector lives unchanged; nullptr
  // means no row has the id.
  const SearchResult* find(const std::vector<SearchResult>& rows, std::string_view id) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const SearchResult& r) { return r.id == id; });
    return it == rows.end() ? nullptr : &*it;
  }

  SettingsEntries entries_;
  test::TempDir windows_;
  test::ScopedEnv windir_;
};

TEST_F(WindowsFolderScan, ItemsTasksAndSettingsRowsInOneList) {
  FixturePlatform platform(entries_.dirs());
  // The leading plus is deliberate: the build must still be read as 22631, which keeps the Devices
  // row and leaves out BluetoothAndDevices10.
  platform.facts.registry[{ws::RegistryRoot::LocalMachine, ws::kVersionKey, "CurrentBuild"}] = "+22631";
  const auto rows = scan_control_panel_source(platform, ws::fixture_catalogue());

  // Items, then tasks, then the Settings rows by title.
  ASSERT_GE(rows.size(), 6u);
  EXPECT_EQ(rows[0].id, "control-panel:gnome-display-panel.desktop");
  EXPECT_EQ(rows[1].id, "control-panel:microsoft.fonts.desktop");
  EXPECT_EQ(rows[2].id, "control-panel:kde-printers.desktop");
  EXPECT_EQ(rows[3].id, "control-panel-task:gnome-display-panel.desktop#arrange");
  EXPECT_EQ(rows[4].id, "control-panel-task:gnome-display-panel.desktop#night");
  std::vector<std::string> titles;
  // Three items and two tasks come first, so the Settings rows start at index 5.
  for (std::size_t i = 5; i < rows.size(); ++i) {
    EXPECT_TRUE(rows[i].id.starts_with("windows-settings:powertoys:")) << rows[i].id;
    titles.push_back(rows[i].title);
  }
  EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end()));
  EXPECT_NE(find(rows, "windows-settings:powertoys:Devices"), nullptr);  // build 22631 read through "+"
  EXPECT_EQ(find(rows, "windows-settings:powertoys:BluetoothAndDevices10"), nullptr);

  // The Fonts item: enriched from the catalogue and turned into the Settings page.
  const SearchResult& fonts = rows[1];
  // The row keeps its item id and place in the list, yet its category, target and icon are now
  // those of the Settings page. The icon is the logo file the fixture wrote into the Windows
  // folder.
  EXPECT_EQ(fonts.category, ResultCategory::Settings);
  EXPECT_EQ(fonts.launch_target, Path("ms-settings:fonts"));
  EXPECT_EQ(fonts.icon, IconSpec::resource(windows_.path() / "ImmersiveControlPanel/images/logo.targetsize-32.png"));
  EXPECT_EQ(fonts.title, "Fonts");
  EXPECT_EQ(fonts.metadata.technical, std::vector<std::string>{"Microsoft.Fonts"});
  EXPECT_TRUE(std::find(fonts.aliases.begin(), fonts.aliases.end(), "字体") != fonts.aliases.end());
  EXPECT_TRUE(std::find(fonts.metadata.context.begin(), fonts.metadata.context.end(),
                        "Control Panel \u203a Appearance and Personalization") != fonts.metadata.context.end());
  ASSERT_EQ(fonts.launch_entries.size(), 1u);  // the Settings page "Fonts" merged into it, same entry
  EXPECT_EQ(fonts.launch_entries[0].target, Path("ms-settings:fonts"));
  // The page has no row of its own: it has the same target as the converted item, so it was merged
  // into that earlier row.
  EXPECT_EQ(find(rows, "windows-settings:powertoys:Fonts|ms-settings:fonts"), nullptr);
  // Tasks are never enriched.
  EXPECT_TRUE(rows[3].aliases.empty());
}

TEST_F(WindowsFolderScan, HiddenFontsPageKeepsTheItem) {
  // The policy counts from either registry root. A new platform in each round makes sure that only
  // one root holds the value.
  for (ws::RegistryRoot root : {ws::RegistryRoot::LocalMachine, ws::RegistryRoot::CurrentUser}) {
    FixturePlatform platform(entries_.dirs());
    platform.facts.registry[{root, ws::kPolicyKey, "SettingsPageVisibility"}] = "hide:fonts";
    const auto rows = scan_control_panel_source(platform, ws::fixture_catalogue());
    const SearchResult* fonts = find(rows, "control-panel:microsoft.fonts.desktop");
    ASSERT_NE(fonts, nullptr);
    // With its page hidden the item is not converted: it stays a Control Panel record that
    // launches its desktop file.
    EXPECT_EQ(fonts->category, ResultCategory::ControlPanel);
    EXPECT_EQ(fonts->launch_target, Path(entries_.system_apps() / "Microsoft.Fonts.desktop"));
  }
}

TEST_F(WindowsFolderScan, BuildNumberFallsBackToCurrentBuildNumber) {
  struct Case {
    std::optional<std::string> current_build;
    std::optional<std::string> current_build_number;
    bool devices_kept;
    bool bluetooth10_kept;
  };
  // The two pages swap at build 22000: 21999 keeps BluetoothAndDevices10, 22000 keeps Devices. In
  // the first two cases CurrentBuild is present but does not parse, one for its trailing text and
  // one for exceeding 32 bits, so CurrentBuildNumber decides. Taking the leading digits of "22631
  // -1" would wrongly keep Devices.
  const Case cases[] = {
      {"22631 -1", "21999", false, true},
      {"4294967296", "22000", true, false},
      {std::nullopt, "22000", true, false},
      // No build number: both stay, and the two rows of one page merge into the first by title.
      {"x", "y", false, true},
  };
  for (const Case& c : cases) {
    FixturePlatform platform(entries_.dirs());
    // An absent optional leaves the value out of the registry altogether, which is a different
    // case from a value that does not parse.
    if (c.current_build) platform.facts.registry[{ws::RegistryRoot::LocalMachine, ws::kVersionKey, "CurrentBuild"}] = *c.current_build;
    if (c.current_build_number) {
      platform.facts.registry[{ws::RegistryRoot::LocalMachine, ws::kVersionKey, "CurrentBuildNumber"}] = *c.current_build_number;
    }
    const auto rows = scan_control_panel_source(platform, ws::fixture_catalogue());
    EXPECT_EQ(find(rows, "windows-settings:powertoys:Devices") != nullptr, c.devices_kept) << c.current_build.value_or("-");
    EXPECT_EQ(find(rows, "windows-settings:powertoys:BluetoothAndDevices10") != nullptr, c.bluetooth10_kept)
        << c.current_build.value_or("-");
  }
}

TEST(ControlPanelScan, ThisSystemGivesOnlyTheDesktopPanels) {
  // Not passed to the scan below, but needed: the overload without arguments finds the folders
  // through the XDG variables this object sets.
  SettingsEntries entries;
  test::ScopedEnv windir("WINDIR", nullptr);
  const auto rows = scan_control_panel_source();
  // Three items and two tasks. Without a Windows folder no Settings rows are added, and the Fonts
  // item stays a Control Panel record too.
  ASSERT_EQ(rows.size(), 5u);
  for (const SearchResult& row : rows) {
    EXPECT_EQ(row.category, ResultCategory::ControlPanel) << row.id;
    EXPECT_EQ(row.source, AppSource(AppSourceKind::ControlPanel));
  }
}

TEST(ParseWindowsBuildNumber, DigitsWithAnOptionalPlusWithin32Bits) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> build;
  };
  // 4294967295 is the largest 32-bit value and still accepted; one more gives no build rather than
  // a wrapped number. The text must match as a whole: spaces, a minus, a second plus or a plus
  // without digits are refused.
  const Case cases[] = {{"22631", 22631u}, {"+22631", 22631u}, {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
                        {"22631 -1", std::nullopt}, {" 22631", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt},
                        {"+", std::nullopt}, {"++1", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(parse_windows_build_number(c.text), c.build) << c.text;
}

// Builds a record whose single launch entry mirrors its own target and arguments. The entry reads
// the arguments back from the record, because the parameter has been moved from by then.
SearchResult record_with(std::string target, std::string arguments) {
  SearchResult r;
  r.id = "r:" + target;
  r.title = "T " + target;
  r.launch_target = Path(target);
  r.launch_arguments = std::move(arguments);
  LaunchEntry entry;
  entry.source = AppSourceKind::ControlPanel;
  entry.path = r.launch_target;
  entry.target = r.launch_target;
  entry.arguments = r.launch_arguments;
  r.launch_entries = {entry};
  return r;
}

TEST(ControlPanelMerge, KeysFoldAsciiCaseAndTrimArguments) {
  EXPECT_EQ(control_panel_merge_key(record_with("C:\\Windows\\Control.EXE", "  /name X ")),
            control_panel_merge_key(record_with("c:\\windows\\control.exe", "/name X")));
  // Only ASCII letters are folded, so the capital and small accented E give different keys.
  // Arguments are trimmed but keep their case, as /x and /X may mean different things to a
  // program.
  EXPECT_NE(control_panel_merge_key(record_with("\u00c9cran", "")), control_panel_merge_key(record_with("\u00e9cran", "")));
  EXPECT_NE(control_panel_merge_key(record_with("a", "/x")), control_panel_merge_key(record_with("a", "/X")));
}

TEST(ControlPanelMerge, JoinsNamesListsBiasAndDistinctEntries) {
  SearchResult into = record_with("control.exe", "");
  into.ranking_bias = -5;
  into.metadata.keywords = {"one"};
  SearchResult other = record_with("CONTROL.EXE", "");
  // A differing title of the merged record becomes an alias. Its own alias "control" then repeats
  // "Control" apart from case and is dropped, as "ONE" is against the keyword "one".
  other.title = "Control";
  other.aliases = {"control", "Systemsteuerung"};
  other.metadata.keywords = {"ONE", "two"};
  other.ranking_bias = -2;
  other.launch_entries.push_back(other.launch_entries[0]);
  other.launch_entries[1].icon = IconSpec::named("window");
  merge_control_panel_record(into, other);
  EXPECT_EQ(into.aliases, (std::vector<std::string>{"Control", "Systemsteuerung"}));
  EXPECT_EQ(into.metadata.keywords, (std::vector<std::string>{"one", "two"}));
  // Of -5 and -2 the higher bias remains.
  EXPECT_EQ(into.ranking_bias, -2);
  // "CONTROL.EXE" differs from "control.exe" as a path; the entry with an icon is new too.
  EXPECT_EQ(into.launch_entries.size(), 3u);
  // Merging a copy of the result adds no launch entry, as its three are already present. The id is
  // still that of the record merged into, not "r:CONTROL.EXE".
  SearchResult same = into;
  merge_control_panel_record(into, same);
  EXPECT_EQ(into.launch_entries.size(), 3u);
  EXPECT_EQ(into.id, "r:control.exe");
}

}  // namespace
}  // namespace vemra::discovery
