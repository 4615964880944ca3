#include "providers/windows_settings_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "fixture_catalogue.h"
#include "fixture_facts.h"
#include "support/temp_dir.h"

namespace vemra::windows_settings {
namespace {

namespace fs = std::filesystem;

// A folder laid out like a Windows folder: the Settings app, its logo, and a system folder with
// the Control Panel program and some snap-ins.
class WindowsFolder {
 public:
  WindowsFolder() {
    dir_.write("ImmersiveControlPanel/SystemSettings.exe", "MZ");
    dir_.write("ImmersiveControlPanel/images/logo.targetsize-32.png", "png");
    dir_.write("System32/control.exe", "MZ");
    dir_.write("System32/mmc.exe", "MZ");
    dir_.write("System32/gpedit.msc", "<MMC_ConsoleFile><VisualAttributes><Icon File=\"relative.dll\" Index=\"1\"/>"
                                      "</VisualAttributes></MMC_ConsoleFile>");
    dir_.write("System32/eventvwr.msc",
               "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<MMC_ConsoleFile ConsoleVersion=\"3.0\">"
               "<BinaryStorage/><VisualAttributes><String/><Icon Index=\"-105\" File=\"%SystemRoot%/system32/"
               "eventvwr.exe\"><Image/></Icon></VisualAttributes></MMC_ConsoleFile>");
    fs::create_directories(dir_ / "System32/services.msc");  // a folder is not a snap-in
    context.system32_dir = dir_ / "System32";
    context.settings_logo = dir_ / "ImmersiveControlPanel/images/logo.targetsize-32.png";
    context.settings_app_present = true;
  }
  const fs::path& path() const { return dir_.path(); }
  WindowsSettingsContext context;

 private:
  test::TempDir dir_;
};

std::vector<SearchResult> build(const WindowsSettingsContext& context, FixtureFacts& facts,
                                std::optional<std::uint32_t> build_number) {
  RequirementCache cache;
  return build_windows_settings_catalog(fixture_catalogue(), build_number, cache, context, facts);
}

// Row ids without the command part of the long form.
std::set<std::string> ids(const std::vector<SearchResult>& rows) {
  std::set<std::string> out;
  for (const SearchResult& row : rows) out.insert(row.id.substr(0, row.id.find('|')));
  return out;
}

const SearchResult* row_with_id(const std::vector<SearchResult>& rows, std::string_view id) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const SearchResult& r) { return r.id == id; });
  return it == rows.end() ? nullptr : &*it;
}

constexpr const char* kPrefix = "windows-settings:powertoys:";

TEST(WindowsSettingsCatalog, BuildRulesFollowTheWindowsBuild) {
  WindowsFolder windows;
  test::ScopedEnv windir("WINDIR", windows.path().c_str());
  struct Case {
    std::optional<std::uint32_t> build;
    std::string name;
    bool kept;
  };
  const std::vector<Case> cases = {
      {22000, "Devices", true},        {22000, "BluetoothAndDevices10", false},
      {21999, "Devices", false},       {21999, "BluetoothAndDevices10", true},
      {30000, "Fonts", true},          {17763, "DefaultCamera", false},
      {17762, "DefaultCamera", true},  {26100, "HeadsetDisplay", false},
      {26099, "HeadsetDisplay", true}, {std::nullopt, "Devices", true},
      {std::nullopt, "BluetoothAndDevices10", true}, {std::nullopt, "DefaultCamera", true},
      {std::nullopt, "Cortana", false}, {22000, "Cortana", false},
      {std::nullopt, "Elsewhere", false},
  };
  for (const Case& c : cases) {
    FixtureFacts facts;
    const auto rows = build(windows.context, facts, c.build);
    EXPECT_EQ(ids(rows).count(kPrefix + c.name), c.kept ? 1u : 0u)
        << c.name << " on build " << (c.build ? std::to_string(*c.build) : "none");
  }
}

TEST(WindowsSettingsCatalog, RequirementsDropPagesOnlyWhenKnownUnmet) {
  WindowsFolder windows;
  struct Case {
    const char* what;
    void (*setup)(FixtureFacts&);
    std::vector<std::string> kept;
    std::vector<std::string> dropped;
  };
  const std::vector<Case> cases = {
      {"no facts at all", [](FixtureFacts&) {}, {"BatterySaver", "WiFi", "WiFiCalling", "Wheel", "LocalGroupPolicy"}, {}},
      {"no battery", [](FixtureFacts& f) { f.battery = 128; }, {}, {"BatterySaver"}},
      {"battery unknown", [](FixtureFacts& f) { f.battery = 255; }, {"BatterySaver"}, {}},
      {"battery", [](FixtureFacts& f) { f.battery = 1; }, {"BatterySaver"}, {}},
      {"no wlan interface", [](FixtureFacts& f) { f.wlan_interfaces = 0; }, {"WiFiCalling"}, {"WiFi"}},
      {"wlan interface", [](FixtureFacts& f) { f.wlan_interfaces = 2; }, {"WiFi"}, {}},
      {"no wheel", [](FixtureFacts& f) { f.devices = std::vector<RawInputDevice>{}; }, {}, {"Wheel"}},
      {"wheel",
       [](FixtureFacts& f) {
         f.devices = std::vector<RawInputDevice>{{true, RawInputDevice::Info{true, 0x01, 0x0E}}};
       },
       {"Wheel"},
       {}},
      {"home edition",
       [](FixtureFacts& f) { f.registry[{RegistryRoot::LocalMachine, kVersionKey, "EditionID"}] = "Core"; },
       {},
       {"LocalGroupPolicy"}},
      {"workstation edition",
       [](FixtureFacts& f) {
         f.registry[{RegistryRoot::LocalMachine, kVersionKey, "EditionID"}] = "ProfessionalWorkstation";
       },
       {"LocalGroupPolicy"},
       {}},
      {"lower-case edition",
       [](FixtureFacts& f) { f.registry[{RegistryRoot::LocalMachine, kVersionKey, "EditionID"}] = "enterprise"; },
       {},
       {"LocalGroupPolicy"}},
      {"portal missing", [](FixtureFacts& f) { f.packages = std::vector<std::optional<std::string>>{"Other"}; }, {},
       {"HeadsetDisplay"}},
      {"portal installed",
       [](FixtureFacts& f) {
         f.packages = std::vector<std::optional<std::string>>{std::nullopt, "microsoft.mixedreality.PORTAL"};
       },
       {"HeadsetDisplay"},
       {}},
  };
  for (const Case& c : cases) {
    FixtureFacts facts;
    c.setup(facts);
    const auto kept = ids(build(windows.context, facts, std::nullopt));
    for (const std::string& name : c.kept) EXPECT_EQ(kept.count(kPrefix + name), 1u) << c.what << ": " << name;
    for (const std::string& name : c.dropped) EXPECT_EQ(kept.count(kPrefix + name), 0u) << c.what << ": " << name;
  }
}

TEST(WindowsSettingsCatalog, EachRequirementIsTestedOncePerScan) {
  WindowsFolder windows;
  FixtureFacts facts;
  RequirementCache cache;
  (void)build_windows_settings_catalog(fixture_catalogue(), 22000, cache, windows.context, facts);
  EXPECT_EQ(facts.battery_asks, 1);
  EXPECT_EQ(facts.wlan_asks, 1);
  EXPECT_EQ(facts.device_asks, 1);
  EXPECT_EQ(facts.package_asks, 1);  // also asked although build 26100 rules are not in force here
  (void)build_windows_settings_catalog(fixture_catalogue(), 22000, cache, windows.context, facts);
  EXPECT_EQ(facts.battery_asks, 1);
  RequirementCache fresh;
  (void)build_windows_settings_catalog(fixture_catalogue(), 22000, fresh, windows.context, facts);
  EXPECT_EQ(facts.battery_asks, 2);
}

TEST(WindowsSettingsCatalog, RowsCarryIdsTargetsIconsAndTexts) {
  WindowsFolder windows;
  test::ScopedEnv windir("WINDIR", windows.path().c_str());
  test::ScopedEnv root("SystemRoot", nullptr);
  FixtureFacts facts;
  const auto rows = build(windows.context, facts, 22631);

  const SearchResult* open = row_with_id(rows, "windows-settings:powertoys:OpenSettingsApp");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->identity, open->id);
  EXPECT_EQ(open->title, "Open Settings");
  EXPECT_EQ(open->category, ResultCategory::Settings);
  EXPECT_EQ(open->launch_target, Path("ms-settings:"));
  EXPECT_EQ(open->launch_arguments, "");
  EXPECT_EQ(open->ranking_bias, 30);
  EXPECT_EQ(open->location, "Settings");
  EXPECT_EQ(open->icon, IconSpec::resource(*windows.context.settings_logo));
  EXPECT_EQ(open->source, AppSource(AppSourceKind::ControlPanel));
  ASSERT_EQ(open->launch_entries.size(), 1u);
  EXPECT_EQ(open->launch_entries[0].target, Path("ms-settings:"));
  EXPECT_EQ(open->launch_entries[0].icon, open->icon);

  const SearchResult* display = row_with_id(rows, "windows-settings:powertoys:Display|ms-settings:display");
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->aliases, (std::vector<std::string>{"Display", "显示"}));
  EXPECT_EQ(display->location, "Settings \u203a System");
  EXPECT_NE(row_with_id(rows, "windows-settings:powertoys:Display|ms-settings:easeofaccess-display"), nullptr);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const SearchResult& r) { return r.id == "windows-settings:powertoys:Taskbar|ms-settings:taskbar"; }),
            2);

  const SearchResult* control = row_with_id(rows, "windows-settings:powertoys:OpenControlPanel");
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->category, ResultCategory::ControlPanel);
  EXPECT_EQ(control->launch_target, Path(windows.context.system32_dir / "control.exe"));
  EXPECT_EQ(control->ranking_bias, 20);
  EXPECT_EQ(control->icon, IconSpec::system(windows.context.system32_dir / "control.exe"));
  EXPECT_EQ(control->launch_entries[0].path, control->launch_target);
  EXPECT_EQ(control->metadata.technical, std::vector<std::string>{"Microsoft.OpenControlPanel"});
  EXPECT_EQ(row_with_id(rows, "windows-settings:powertoys:Fonts|control /name microsoft.fonts"), nullptr);

  const SearchResult* events = row_with_id(rows, "windows-settings:powertoys:EventViewer");
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->icon, IconSpec::system_indexed(windows.path() / "system32/eventvwr.exe", -105));
  EXPECT_EQ(events->launch_entries[0].icon, events->icon);
  const SearchResult* policy = row_with_id(rows, "windows-settings:powertoys:LocalGroupPolicy");
  ASSERT_NE(policy, nullptr);
  EXPECT_EQ(policy->icon, IconSpec::system(windows.context.system32_dir / "gpedit.msc"));
  EXPECT_NE(row_with_id(rows, "windows-settings:powertoys:OpenMMC"), nullptr);
  EXPECT_EQ(row_with_id(rows, "windows-settings:powertoys:DeviceManager"), nullptr);
  EXPECT_EQ(row_with_id(rows, "windows-settings:powertoys:ServicesSnapIn"), nullptr);
}

TEST(WindowsSettingsCatalog, PagesNeedTheSettingsAppAndAVisiblePage) {
  WindowsFolder windows;
  FixtureFacts facts;
  WindowsSettingsContext no_app = windows.context;
  no_app.settings_app_present = false;
  for (const SearchResult& row : build(no_app, facts, 22631)) EXPECT_NE(row.category, ResultCategory::Settings) << row.id;
  WindowsSettingsContext hidden = windows.context;
  hidden.page_visibility_policies = {"hide:display"};
  hidden.settings_logo.reset();
  const auto rows = build(hidden, facts, 22631);
  EXPECT_EQ(row_with_id(rows, "windows-settings:powertoys:Display|ms-settings:display"), nullptr);
  const SearchResult* open = row_with_id(rows, "windows-settings:powertoys:OpenSettingsApp");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->icon, IconSpec::system(Path(kSettingsAppIconPath)));
}

TEST(SplitSettingsCommand, QuotedProgramsAndWhiteSpace) {
  test::ScopedEnv windir("WINDIR", "/win");
  test::ScopedEnv root("SystemRoot", nullptr);
  struct Case {
    const char* command;
    SplitCommand split;
  };
  const Case cases[] = {
      {"ms-settings:display", {"ms-settings:display", ""}},
      {"  control /name Microsoft.Fonts  ", {"control", "/name Microsoft.Fonts"}},
      {"\"%windir%\\system32\\rundll32.exe\"   shell32.dll,Control_RunDLL  ", {"/win\\system32\\rundll32.exe", "shell32.dll,Control_RunDLL"}},
      {"\"C:\\Program Files\\x.exe arg", {"\"C:\\Program", "Files\\x.exe arg"}},
      {"control\u3000desk.cpl", {"control", "desk.cpl"}},
      {"control\u00a0\tdesk.cpl", {"control", "desk.cpl"}},
      {"%SystemRoot%\\a.exe %SystemRoot%", {"/win\\a.exe", "%SystemRoot%"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_settings_command(c.command), c.split) << c.command;
}

TEST(ExpandCommandEnvReferences, EnvironmentThenWindowsFolderFallbacks) {
  test::ScopedEnv custom("VemraFixtureVar", "value");
  {
    test::ScopedEnv root("SystemRoot", "/sysroot");
    test::ScopedEnv windir("WINDIR", "/win");
    EXPECT_EQ(expand_command_env_references("%SYSTEMROOT%\\x"), "/sysroot\\x");
    EXPECT_EQ(expand_command_env_references("%vemrafixturevar%-%Undefined_Var%-%VemraFixtureVar%"),
              "value-%Undefined_Var%-value");
    EXPECT_EQ(expand_command_env_references("50% and %"), "50% and %");
    EXPECT_EQ(expand_command_env_references("%%"), "%%");
  }
  {
    test::ScopedEnv root("SystemRoot", nullptr);
    test::ScopedEnv windir("WINDIR", "/win");
    EXPECT_EQ(expand_command_env_references("%systemroot%\\x"), "/win\\x");
  }
  test::ScopedEnv root("SystemRoot", nullptr);
  test::ScopedEnv windir("WINDIR", nullptr);
  EXPECT_EQ(expand_command_env_references("%SystemRoot%\\x"), "C:\\Windows\\x");
  EXPECT_EQ(expand_command_env_references("%windir%"), "C:\\Windows");
}

TEST(ReadSnapInIcon, OnlyWellFormedSnapInsWithAbsoluteIconsAndNumericIndexes) {
  test::TempDir dir;
  // An icon file by its absolute path, as the system writes one.
#if defined(_WIN32)
  const std::string kIcon = "C:\\i.dll";
#else
  const std::string kIcon = "/i.dll";
#endif
  test::ScopedEnv root("SystemRoot", dir.path().c_str());
  auto snap_in = [&](const std::string& name, const std::string& icon) {
    return dir.write(name, "<MMC_ConsoleFile><VisualAttributes>" + icon + "</VisualAttributes></MMC_ConsoleFile>");
  };
  EXPECT_EQ(read_snap_in_icon(snap_in("a.msc", "<Icon File=\"%systemroot%/i.dll\" Index=\"+7\"/>")),
            IconSpec::system_indexed(dir.path() / "i.dll", 7));
  EXPECT_FALSE(read_snap_in_icon(snap_in("b.msc", "<Icon File=\"%systemroot%/i.dll\" Index=\"x\"/>")));
  EXPECT_FALSE(read_snap_in_icon(snap_in("c.msc", "<Icon File=\"i.dll\" Index=\"1\"/>")));
  EXPECT_FALSE(read_snap_in_icon(snap_in("d.msc", "<Icon File=\"" + kIcon + "\" Index=\"2147483648\"/>")));
  EXPECT_FALSE(read_snap_in_icon(snap_in("e.msc", "<Icon File=\"" + kIcon + "\"/>")));
  EXPECT_FALSE(read_snap_in_icon(snap_in("f.MSC", "<Icon File=\"" + kIcon + "\" Index=\"1\"/>")));
  EXPECT_FALSE(read_snap_in_icon(dir.write("g.msc", "<!DOCTYPE x><MMC_ConsoleFile/>")));
  EXPECT_FALSE(read_snap_in_icon(dir.write("h.msc", "<Other><VisualAttributes><Icon File=\"" + kIcon + "\" Index=\"1\"/>"
                                                     "</VisualAttributes></Other>")));
  EXPECT_FALSE(read_snap_in_icon(dir.write("i.msc", std::string("<MMC_ConsoleFile>\xff</MMC_ConsoleFile>"))));
  EXPECT_FALSE(read_snap_in_icon(dir / "missing.msc"));
  // Exactly the limit is read; one byte more is not.
  const std::string head = "<MMC_ConsoleFile><VisualAttributes><Icon File=\"" + kIcon + "\" Index=\"-1\"/></VisualAttributes>";
  const std::string tail = "</MMC_ConsoleFile>";
  const std::string at_limit = head + std::string(kMaxSnapInBytes - head.size() - tail.size(), ' ') + tail;
  EXPECT_EQ(read_snap_in_icon(dir.write("big.msc", at_limit)), IconSpec::system_indexed(Path(kIcon), -1));
  EXPECT_FALSE(read_snap_in_icon(dir.write("bigger.msc", at_limit + " ")));
#if defined(_WIN32)
  // An icon on a network share is absolute too.
  EXPECT_EQ(read_snap_in_icon(snap_in("unc.msc", "<Icon File=\"\\\\server\\share\\i.dll\" Index=\"3\"/>")),
            IconSpec::system_indexed(Path("\\\\server\\share\\i.dll"), 3));
#endif
}

TEST(SettingsRequirementsTable, FirstMatchingRuleWins) {
  PowerToysSetting entry;
  entry.Name = "WiFiCalling";
  entry.Command = "ms-settings:network-wificalling";
  EXPECT_EQ(settings_requirements_table(entry), "cellular");
  entry.Command = "ms-settings:other";
  EXPECT_EQ(settings_requirements_table(entry), "wifi_adapter");
  entry.Name = "Display";
  EXPECT_FALSE(settings_requirements_table(entry));
  entry.Command = "gpedit.msc";
  EXPECT_EQ(settings_requirements_table(entry), "professional_edition");
}

}  // namespace
}  // namespace vemra::windows_settings
