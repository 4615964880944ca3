/*
 * Runs application discovery over real files in temporary folders and checks the index it builds,
 * refreshes and traces. The fixture points the XDG variables at its own tree, and
 * run_full_discovery and refresh_app_source then work on one AppIndexState, so a refresh test
 * needs a full scan first. Other tests call the folder scan and the desktop entry reader directly.
 * The reader is often called twice, because it keeps what it learned from unchanged files and must
 * give the same entries from that.
 */
#include "providers/app/discovery_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "lnk_fixture.h"
#include "providers/app/apps_folder_p.h"
#include "providers/app/folder_scan_p.h"
#include "support/temp_dir.h"

namespace vemra::discovery {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

std::string entry(std::string_view body) { return "[Desktop Entry]\nType=Application\n" + std::string(body); }

// The German texts serve the locale checks; the generic name and the keywords have no translation
// and stay the same. The action group repeats Name and Exec, which must not replace those of the
// main entry.
const char* kBrowser =
    "Name=Browser\nName[de]=Netzbrowser\nComment=Browse the web\nComment[de]=Im Netz surfen\n"
    "GenericName=Web Browser\nKeywords=web;internet;\nExec=browser %u\nActions=new-window;\n"
    "[Desktop Action new-window]\nName=New Window\nExec=browser --new-window\n";

// Temporary XDG folders with installed entries, a Desktop and a custom folder.
class DiscoveryFixture : public testing::Test {
 protected:
  test::TempDir root;
  ScopedEnv data_home{"XDG_DATA_HOME", (root / "data").c_str()};
  // Earlier folders win: browser.desktop in sys1 hides the one in sys2, and the data home comes
  // before both.
  ScopedEnv data_dirs{"XDG_DATA_DIRS", ((root / "sys1").native() + ":" + (root / "sys2").native()).c_str()};
  ScopedEnv config_home{"XDG_CONFIG_HOME", (root / "config").c_str()};
  ScopedEnv home{"HOME", (root / "home").c_str()};
  ScopedEnv desktop{"XDG_CURRENT_DESKTOP", "GNOME"};
  // LC_ALL and LC_MESSAGES outrank LANG, so a value from the surrounding shell would otherwise
  // override the German locale set below.
  ScopedEnv lc_all{"LC_ALL", nullptr};
  ScopedEnv lc_messages{"LC_MESSAGES", nullptr};
  ScopedEnv lang{"LANG", "de_DE.UTF-8"};
  ScopedEnv debug{"VEMRA_ALL_PROVIDER_DEBUG", nullptr};

  void SetUp() override {
    root.write("data/applications/editor.desktop", entry("Name=Editor\nExec=editor\n"));
    root.write("sys1/applications/editor.desktop", entry("Name=Old Editor\nExec=old-editor\n"));
    root.write("sys1/applications/hidden.desktop", entry("Name=Hidden Helper\nNoDisplay=true\nExec=h\n"));
    root.write("sys1/applications/browser.desktop", entry(kBrowser));
    // The subfolder becomes part of the entry's id, which reads kde-term.
    root.write("sys2/applications/kde/term.desktop", entry("Name=Terminal\nExec=xterm\nTerminal=true\n"));
    root.write("sys2/applications/onlykde.desktop", entry("Name=KDE Only\nOnlyShowIn=KDE;\nExec=k\n"));
    root.write("sys2/applications/nogo.desktop", entry("Name=Gone\nTryExec=/nonexistent/prog\nExec=g\n"));
    root.write("sys2/applications/browser.desktop", entry("Name=Shadowed Browser\nExec=x\n"));
    root.write("home/Desktop/browser.desktop", entry(kBrowser));
    root.write("home/Desktop/Site.url", "[InternetShortcut]\nURL=https://Example.org/#top\n");
    root.write("home/Desktop/Tool.lnk", test_lnk::shell_link("C:\\Tools", "tool.exe", "--fast"));
    root.write("custom/APP.EXE", "MZ");
    root.write("custom/NOTES.TXT", "n");
    fs::path deep = root / "custom";
    // Two hundred nested folders, d0 to d199, show that the scan does not stop at some smaller
    // depth.
    for (int i = 0; i < 200; ++i) deep /= "d" + std::to_string(i);
    fs::create_directories(deep);
    std::ofstream(deep / "Deep.URL") << "[InternetShortcut]\nURL=https://deep.example/\n";
    // A link back to its own parent: a scan that kept following it would go round in circles or
    // count the same files again.
    fs::create_directory_symlink(root / "custom", root / "custom" / "loop");
    state.config.indexed_directories = {root / "custom"};
    // Lower case here, while the files are APP.EXE and NOTES.TXT, so the match must ignore letter
    // case.
    state.config.indexed_extensions = {"lnk", "url", "exe", "txt"};
    state.save_app_index = [this](const AppIndexState&) { ++saves; };
  }

  // Gives the first record with the title, or null if there is none. The pointer refers into the
  // current index, so look the record up again after a refresh.
  const SearchResult* find(const std::string& title) const {
    for (const auto& r : *state.index) {
      if (r.title == title) return &r;
    }
    return nullptr;
  }

  AppIndexState state;
  int saves = 0;
};

// Entries that are hidden, shadowed, meant for KDE only or lacking their TryExec program must not
// show up. Titles sort without regard to letter case; plain byte order would put NOTES before
// Netzbrowser.
TEST_F(DiscoveryFixture, FixtureEntriesBecomeExactlyTheExpectedIndex) {
  run_full_discovery(state);
  std::vector<std::string> titles;
  for (const auto& r : *state.index) titles.push_back(r.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"APP", "Deep", "Editor", "Netzbrowser", "NOTES", "Site", "Terminal",
                                              "Tool"}));
  EXPECT_EQ(saves, 1);

  // The Desktop copy of the installed browser folds into it.
  SearchResult browser;
  browser.id = browser.identity = "aumid:browser!app";
  browser.title = "Netzbrowser";
  browser.category = ResultCategory::Application;
  browser.aliases = {"Netzbrowser"};
  browser.metadata.keywords = {"Web Browser", "web", "internet"};
  browser.metadata.technical = {"browser!App", "browser"};
  browser.location = "shell:AppsFolder\\browser!App";
  browser.launch_target = "shell:AppsFolder\\browser!App";
  browser.source = AppSourceKind::AppsFolder;
  // Both sources are remembered, but the only launch entry left is the installed one.
  browser.sources = {AppSourceKind::AppsFolder, AppSourceKind::Desktop};
  browser.launch_entries = {LaunchEntry{AppSourceKind::AppsFolder, "shell:AppsFolder\\browser!App",
                                        "shell:AppsFolder\\browser!App", "", std::nullopt, std::nullopt}};
  browser.description = "Im Netz surfen";
  browser.app_user_model_id = "browser!App";
  browser.package_family_name = "browser";
  browser.icon = IconSpec::system("shell:AppsFolder\\browser!App");
  const SearchResult* found = find("Netzbrowser");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, browser);

  const SearchResult* editor = find("Editor");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->identity, "aumid:editor!app");  // the data-home entry wins over sys1's
  EXPECT_EQ(find("Terminal")->identity, "aumid:kde-term!app");

  const SearchResult* site = find("Site");
  EXPECT_EQ(site->identity, "url:https://example.org/");
  EXPECT_EQ(site->category, ResultCategory::Website);
  const SearchResult* tool = find("Tool");
  EXPECT_EQ(tool->identity, "exe:C:\\Tools\\tool.exe");
  EXPECT_EQ(tool->category, ResultCategory::Application);
  // The stem of the target is the whole C:\Tools\tool because a backslash does not separate
  // folders here; the second alias is the shortcut's own title.
  EXPECT_EQ(tool->aliases, (std::vector<std::string>{"C:\\Tools\\tool", "Tool"}));
  ASSERT_EQ(tool->launch_entries.size(), 1u);
  EXPECT_EQ(tool->launch_entries[0].arguments, "--fast");
  EXPECT_EQ(find("NOTES")->category, ResultCategory::Document);
  EXPECT_EQ(find("APP")->source, AppSource(AppSourceKind::CustomDirectories));
  EXPECT_EQ(find("Deep")->identity, "url:https://deep.example/");
}

// AppsFolder and ControlPanel are listed at each of the three checks, even right after a scan,
// while Desktop is listed only once a file was added to its folder. A refresh returns whether the
// index changed.
TEST_F(DiscoveryFixture, RefreshRescansOnlyChangedSources) {
  run_full_discovery(state);
  const auto before = state.index;
  EXPECT_EQ(sources_needing_refresh(state),
            (std::vector<DiscoverySource>{DiscoverySource::AppsFolder, DiscoverySource::ControlPanel}));
  EXPECT_FALSE(refresh_app_source(state, DiscoverySource::Desktop));
  EXPECT_FALSE(refresh_app_source(state, DiscoverySource::StoreApps));
  EXPECT_EQ(state.index, before);
  // One save comes from the full scan and one from each of the two refreshes.
  EXPECT_EQ(saves, 3);  // the stamps are saved even when nothing changed

  root.write("home/Desktop/Docs.url", "[InternetShortcut]\nURL=https://docs.example/\n");
  EXPECT_EQ(sources_needing_refresh(state),
            (std::vector<DiscoverySource>{DiscoverySource::AppsFolder, DiscoverySource::Desktop,
                                          DiscoverySource::ControlPanel}));
  // The refresh also brings the record of the folder up to date, so Desktop leaves the list again.
  EXPECT_TRUE(refresh_app_source(state, DiscoverySource::Desktop));
  EXPECT_NE(find("Docs"), nullptr);
  EXPECT_EQ(sources_needing_refresh(state),
            (std::vector<DiscoverySource>{DiscoverySource::AppsFolder, DiscoverySource::ControlPanel}));

  // A changed title of an installed entry patches the index in place.
  root.write("data/applications/editor.desktop", entry("Name=Text Editor\nExec=editor\n"));
  EXPECT_TRUE(refresh_app_source(state, DiscoverySource::AppsFolder));
  EXPECT_NE(find("Text Editor"), nullptr);
  EXPECT_EQ(find("Editor"), nullptr);
}

// Refreshing a source that was switched off after the scan touches neither stamps nor saves,
// unlike an enabled source without changes. The one save is that of the full scan.
TEST_F(DiscoveryFixture, DisabledSourceRefreshChangesNothing) {
  run_full_discovery(state);
  state.config.desktop = false;
  const auto stamps = state.source_indexed_at;
  EXPECT_FALSE(refresh_app_source(state, DiscoverySource::Desktop));
  EXPECT_EQ(state.source_indexed_at, stamps);
  EXPECT_EQ(saves, 1);
}

TEST_F(DiscoveryFixture, TracesReportStatsAndAssociations) {
  // Being set is enough to turn the traces on, even with an empty value.
  ScopedEnv on("VEMRA_ALL_PROVIDER_DEBUG", "");
  // The blank term before the comma must be dropped: as an empty search text it would match every
  // record, and Terminal would appear in the trace.
  ScopedEnv filter("VEMRA_PROVIDER_DEBUG_FILTER", " , browser");
  testing::internal::CaptureStderr();
  run_full_discovery(state);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[provider] association item=Netzbrowser application=Netzbrowser evidence=Aumid candidates=1\n"),
            std::string::npos)
      << err;
  // Three installed entries, three on the Desktop and three in the custom folder make nine. One
  // Desktop copy is associated with the installed browser, which leaves the eight titles of the
  // full index.
  EXPECT_NE(err.find("[provider] index stats sources=[(AppsFolder, 3), (StartMenu, 0), (Desktop, 3), (ControlPanel, 0), "
                     "(CustomDirectories, 3)] associated=1 ambiguous_rejections=0"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[provider] final merged records: 1 records matching VEMRA_PROVIDER_DEBUG_FILTER\n"),
            std::string::npos);
  EXPECT_EQ(err.find("Terminal"), std::string::npos);  // filtered out
}

// With the flag true, Prog.Exe and x.lnk are taken although the extension list names neither; with
// false only the shortcut remains. A missing custom folder gives an empty list and a message, not
// a failure.
TEST(FolderScan, CustomFolderRulesAndMissingFolders) {
  test::TempDir dir;
  dir.write("a/Prog.Exe", "MZ");
  dir.write("a/readme.md", "x");
  dir.write("a/tree/x.lnk", test_lnk::shell_link("C:\\Games\\game.exe", "", ""));
  std::vector<SearchResult> custom;
  scan_app_directory(dir / "a", custom, true, "CustomDirectories", {".md"});
  ASSERT_EQ(custom.size(), 2u);  // a dotted extension never matches
  std::vector<SearchResult> start_menu;
  scan_app_directory(dir / "a", start_menu, false, "StartMenu", {});
  ASSERT_EQ(start_menu.size(), 1u);
  EXPECT_EQ(start_menu[0].identity, "exe:C:\\Games\\game.exe");

  AppIndexState state;
  state.config.indexed_directories = {dir / "missing"};
  testing::internal::CaptureStderr();
  EXPECT_TRUE(scan_custom_directories(state).empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "custom index directory is not accessible: " + (dir / "missing").native() + "\n");
}

// The byte 0xFF never occurs in UTF-8, so such a name cannot become a title. Only that file is
// skipped; the scan goes on with the rest.
TEST(FolderScan, PathsThatAreNotUtf8AreSkipped) {
  test::TempDir dir;
  dir.write(std::string("bad\xff.url"), "[InternetShortcut]\nURL=https://x.org/\n");
  dir.write("good.url", "[InternetShortcut]\nURL=https://y.org/\n");
  std::vector<SearchResult> out;
  scan_app_directory(dir.path(), out, true, "Desktop", {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].title, "good");
}

// XDG_CURRENT_DESKTOP is a list and either name counts: GNOME admits an entry meant only for it,
// and ubuntu hides one that excludes it. The last argument names a program that must be found, as
// sh is.
TEST(AppsFolder, EntriesOutsideTheCurrentDesktopAreHidden) {
  ScopedEnv desktops("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  EXPECT_TRUE(desktop_entry_shown("", "", {"GNOME"}, {}, std::nullopt));
  EXPECT_FALSE(desktop_entry_shown("", "", {"KDE"}, {}, std::nullopt));
  EXPECT_FALSE(desktop_entry_shown("", "", {}, {"ubuntu"}, std::nullopt));
  EXPECT_FALSE(desktop_entry_shown("true", "", {}, {}, std::nullopt));
  EXPECT_TRUE(desktop_entry_shown("", "", {}, {}, std::string("sh")));
  EXPECT_FALSE(desktop_entry_shown("", "", {}, {}, std::string("no-such-program-here")));
}

// Unchanged files are not read again; what is kept of them follows the locale and the file.
TEST(AppsFolder, UnchangedEntriesReadAgainForAnotherLocaleOrAChange) {
  test::TempDir root;
  ScopedEnv desktops("XDG_CURRENT_DESKTOP", "GNOME");
  root.write("apps/browser.desktop", entry(kBrowser));
  root.write("apps/kde.desktop", entry("Name=KDE Tool\nOnlyShowIn=KDE;\nExec=k\n"));
  const std::vector<fs::path> dirs = {root / "apps"};
  struct Case {
    const char* locale;
    const char* title;
    std::optional<std::string> description;
  };
  // Returning to German after C shows that texts kept for one locale are not given out for
  // another.
  for (const Case& c : {Case{"de_DE.UTF-8", "Netzbrowser", "Im Netz surfen"}, Case{"C", "Browser", "Browse the web"},
                        Case{"de_DE.UTF-8", "Netzbrowser", "Im Netz surfen"}}) {
    SCOPED_TRACE(c.locale);
    for (int pass = 0; pass < 2; ++pass) {
      const auto found = enumerate_apps_folder(dirs, c.locale);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].title, c.title);
      EXPECT_EQ(found[0].description, c.description);
      EXPECT_EQ(found[0].metadata.keywords, (std::vector<std::string>{"Web Browser", "web", "internet"}));
    }
  }
  // A rewrite with other texts and a different size is read again.
  root.write("apps/browser.desktop", entry("Name=Browser Two\nNoDisplay=false\nExec=browser\n"));
  const auto changed = enumerate_apps_folder(dirs, "C");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].title, "Browser Two");
  EXPECT_EQ(changed[0].description, std::nullopt);
  EXPECT_TRUE(changed[0].metadata.keywords.empty());
  // Turning false into true makes the file one byte shorter, so its size differs again.
  root.write("apps/browser.desktop", entry("Name=Browser Two\nNoDisplay=true\nExec=browser\n"));
  EXPECT_TRUE(enumerate_apps_folder(dirs, "C").empty());
}

// What is kept of an unchanged file gives the same texts as the file: empty ones, long ones
// (lengths of more than one byte), non-ASCII ones and lists.
TEST(AppsFolder, UnchangedEntriesGiveTheSameTexts) {
  test::TempDir root;
  ScopedEnv desktops("XDG_CURRENT_DESKTOP", "GNOME");
  const std::string long_text(20000, 'g');
  struct Case {
    const char* file;
    std::string body;
    std::string title;
    std::optional<std::string> description;
    std::vector<std::string> keywords;
  };
  // Blank values act as missing ones: no description, no keywords, and a blank Hidden or NoDisplay
  // hides nothing. OnlyShowIn=KDE;GNOME is matched by its second name.
  const std::vector<Case> cases = {
      {"empty.desktop", "Name=Plain\nComment=\nGenericName=\nKeywords=\nHidden=\nNoDisplay=\nNotShowIn=\nExec=p\n", "Plain",
       std::nullopt, {}},
      {"long.desktop", "Name=Long\nComment=" + long_text + "\nGenericName=" + std::string(200, 'n') + "\nExec=l\n", "Long",
       long_text, {std::string(200, 'n')}},
      {"unicode.desktop", "Name=Éditeur 名前 ✓\nComment=Größe ändern\nKeywords=ä;ö;日本;\nOnlyShowIn=KDE;GNOME;\nExec=u\n",
       "Éditeur 名前 ✓", "Größe ändern", {"ä", "ö", "日本"}},
  };
  for (const auto& c : cases) root.write(std::string("apps/") + c.file, entry(c.body));
  // Not among the cases, so the size check in both passes fails if this entry is shown.
  root.write("apps/notshown.desktop", entry("Name=Elsewhere\nOnlyShowIn=KDE;XFCE;\nExec=e\n"));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    auto found = enumerate_apps_folder({root / "apps"}, "C");
    ASSERT_EQ(found.size(), cases.size());
    // Both sides are sorted by title, so the test does not depend on the order of the scan.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
    std::vector<const Case*> expected;
    for (const auto& c : cases) expected.push_back(&c);
    std::sort(expected.begin(), expected.end(), [](const Case* a, const Case* b) { return a->title < b->title; });
    for (std::size_t i = 0; i < found.size(); ++i) {
      SCOPED_TRACE(expected[i]->file);
      EXPECT_EQ(found[i].title, expected[i]->title);
      EXPECT_EQ(found[i].description, expected[i]->description);
      EXPECT_EQ(found[i].metadata.keywords, expected[i]->keywords);
    }
  }
}

// What a scan keeps of unchanged files serves the next scan whatever folders it reads: files of
// folders that the scan in between left out, a file that is no entry, and one file reached through
// two folders (a link) give the same entries as when they were read.
TEST(AppsFolder, ScansOfOtherFoldersInBetweenGiveTheSameEntries) {
  test::TempDir root;
  ScopedEnv desktops("XDG_CURRENT_DESKTOP", "GNOME");
  root.write("a/browser.desktop", entry(kBrowser));
  // Has no Desktop Entry group, so it yields nothing until the second half of the test rewrites
  // it.
  root.write("a/notes.desktop", "[Other Group]\nName=Notes\n");
  root.write("a/hidden.desktop", entry("Name=Hidden\nNoDisplay=true\nExec=h\n"));
  root.write("b/tool.desktop", entry("Name=Tool\nExec=tool\n"));
  // Gives one file two names, so a scan of both folders lists Browser twice.
  fs::create_symlink(root / "a" / "browser.desktop", root / "b" / "link.desktop");
  const auto titles = [](const std::vector<fs::path>& dirs) {
    std::vector<std::string> out;
    for (const auto& r : enumerate_apps_folder(dirs, "C")) out.push_back(r.title);
    std::sort(out.begin(), out.end());
    return out;
  };
  struct Case {
    std::vector<fs::path> dirs;
    std::vector<std::string> titles;
  };
  const fs::path a = root / "a";
  const fs::path b = root / "b";
  // The scan of b leaves out the files of a, which the scan of both then needs again. The second
  // round starts with a alone and so leaves out the files of b.
  const std::vector<Case> before = {
      {{a}, {"Browser"}}, {{b}, {"Browser", "Tool"}}, {{a, b}, {"Browser", "Browser", "Tool"}}};
  const std::vector<Case> after = {
      {{a}, {"Browser", "Notes"}}, {{b}, {"Browser", "Tool"}}, {{a, b}, {"Browser", "Browser", "Notes", "Tool"}}};
  for (const auto* cases : {&before, &after}) {
    // Rewritten once, before the second list, so Notes must appear in each later scan that covers
    // a, although the file was no entry before.
    if (cases == &after) root.write("a/notes.desktop", entry("Name=Notes\nExec=notes\n"));
    for (int round = 0; round < 2; ++round) {
      for (const Case& c : *cases) {
        SCOPED_TRACE(testing::Message() << c.dirs.size() << " folder(s), round " << round);
        EXPECT_EQ(titles(c.dirs), c.titles);
      }
    }
  }
}

}  // namespace
}  // namespace vemra::discovery
