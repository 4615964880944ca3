#include "providers/app/launch_entries.h"

#include <gtest/gtest.h>

#include <memory>

namespace vemra::discovery {
namespace {

LaunchEntry entry(AppSource source, std::string path, std::string target, std::string args = "") {
  return LaunchEntry{source, path, target, std::move(args), std::nullopt, std::nullopt};
}

TEST(LaunchEntries, PrimaryPrefersFilesOverShellTargetsThenRank) {
  SearchResult r;
  r.source = AppSourceKind::StartMenu;
  r.launch_entries = {entry(AppSourceKind::StartMenu, "/m/App.lnk", "/opt/app/app"),
                      entry(AppSourceKind::AppsFolder, "shell:AppsFolder\\a!App", "shell:AppsFolder\\a!App"),
                      entry(AppSourceKind::Desktop, "/d/App.lnk", "/opt/app/app")};
  EXPECT_EQ(primary_launch_entry(r), &r.launch_entries[0]);
  apply_primary_launch_entry(r);
  EXPECT_EQ(r.launch_target, Path("/m/App.lnk"));  // a shortcut record launches its shortcut file
  EXPECT_EQ(r.location, "/opt/app/app");

  SearchResult shells;
  shells.launch_entries = {entry(AppSourceKind::StartMenu, "/m/x.lnk", "shell:AppsFolder\\b!App"),
                           entry(AppSourceKind::AppsFolder, "shell:AppsFolder\\b!App", "shell:AppsFolder\\b!App")};
  EXPECT_EQ(primary_launch_entry(shells), &shells.launch_entries[1]);

  SearchResult stub;
  stub.launch_entries = {entry(AppSourceKind::StartMenu, "/m/a.lnk", "/x/app.ico"),
                         entry(AppSourceKind::StartMenu, "/m/b.lnk", "/x/Update.exe")};
  EXPECT_EQ(primary_launch_entry(stub), &stub.launch_entries[1]);
  SearchResult icons;
  icons.launch_entries = {entry(AppSourceKind::StartMenu, "/m/a.lnk", "/x/app.ico")};
  EXPECT_EQ(primary_launch_entry(icons), nullptr);
  EXPECT_TRUE(secondary_launch_entries(icons, true).empty());
}

TEST(LaunchEntries, SecondaryEntriesSkipThePrimaryAndItsTwins) {
  SearchResult r;
  r.source = AppSourceKind::AppsFolder;
  r.launch_entries = {entry(AppSourceKind::StartMenu, "/m/App.lnk", "/opt/app/app"),
                      entry(AppSourceKind::Desktop, "/d/App 2.lnk", "/opt/app/app", " --profile 2 "),
                      entry(AppSourceKind::Desktop, "/opt/other", "/opt/other")};
  auto listed = secondary_launch_entries(r, false);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].first, 1u);
  EXPECT_EQ(secondary_launch_entries(r, true).size(), 2u);
  LaunchEntry twin = r.launch_entries[0];
  twin.icon = IconSpec::named("x");
  r.launch_entries.push_back(twin);
  EXPECT_EQ(secondary_launch_entries(r, true).size(), 3u);  // a distinct icon makes it another entry
}

TEST(LaunchEntries, IdentityFoldsUrlSpellings) {
  auto a = launch_entry_identity(entry(AppSourceKind::Desktop, "/a", "HTTPS://Example.com/x"));
  auto b = launch_entry_identity(entry(AppSourceKind::Desktop, "/b", "https://example.com/x#top"));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.working_folder_key, "");
#if defined(_WIN32)
  EXPECT_EQ(launch_entry_identity(entry(AppSourceKind::Desktop, "C:/a", "C:/Opt/X/./y.exe")).working_folder_key,
            "c:\\opt\\x");
#else
  EXPECT_EQ(launch_entry_identity(entry(AppSourceKind::Desktop, "/a", "/opt/x/./y")).working_folder_key, "/opt/x");
#endif
}

TEST(LaunchEntries, LabelsNameShortcutsOrTargetsWithArguments) {
  EXPECT_EQ(launch_entry_label(entry(AppSourceKind::StartMenu, "/m/Paint.LNK", "/x", "/x")), "Paint");
  EXPECT_EQ(launch_entry_label(entry(AppSourceKind::StartMenu, "/opt/app.exe", "/opt/Tools/app.exe", "  --safe ")),
            "app.exe --safe");
}

TEST(LaunchEntries, SettingsRecordsKeepTheirLaunchFields) {
  SearchResult r;
  r.category = ResultCategory::Settings;
  r.launch_target = "settings:x";
  r.launch_entries = {entry(AppSourceKind::ControlPanel, "/p", "/q")};
  apply_primary_launch_entry(r);
  EXPECT_EQ(r.launch_target, Path("settings:x"));
}

// With launch entries shown apart, a record's further entry follows it as a row of its own, while
// the other group of the index is answered beside it untouched.
TEST(LaunchEntries, SearchShowsARowPerFurtherEntryBesideTheOtherGroup) {
  auto app = [](std::string id, std::string title, ResultCategory category) {
    SearchResult r;
    r.id = std::move(id);
    r.identity = r.id;
    r.title = std::move(title);
    r.category = category;
    r.source = AppSourceKind::StartMenu;
    r.sources = {r.source};
    return r;
  };
  SearchResult editor = app("app:editor", "Editor", ResultCategory::Application);
  editor.launch_entries = {entry(AppSourceKind::StartMenu, "/m/Editor.lnk", "/opt/editor/editor"),
                           entry(AppSourceKind::Desktop, "/d/Editor 2.lnk", "/opt/editor/editor", "--profile 2")};
  const std::vector<SearchResult> index = {app("cp:editor", "Editor options", ResultCategory::ControlPanel), editor,
                                           app("app:notes", "Notes editor", ResultCategory::Application)};
  engine::QueryEngineParts parts;
  parts.launch_entry_rules = std::make_shared<DiscoveryLaunchEntryRules>();
  auto engine = engine::create_query_engine(index, std::move(parts));
  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& r : engine->execute_search(engine::QueryContext("editor"), engine::ResultLimit::Best256)) {
      out.push_back(r.id);
    }
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<std::string>{"app:editor", "cp:editor", "app:notes"}));
  engine->set_separate_launch_entries(true);
  // "Editor — Editor 2" is a longer prefix match than "Editor options", so it comes after it
  // although its group ranks higher.
  const std::vector<std::string> split = ids();
  ASSERT_EQ(split.size(), 4u);
  EXPECT_EQ(split[0], "app:editor");
  EXPECT_EQ(split[1], "cp:editor");
  EXPECT_TRUE(split[2].starts_with("app:editor:launch:")) << split[2];
  EXPECT_EQ(split[3], "app:notes");
}

}  // namespace
}  // namespace vemra::discovery
