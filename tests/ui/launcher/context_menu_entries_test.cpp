#include "ui/launcher/context_menu_entries_p.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace vemra::ui {
namespace {

std::vector<std::string> ids(const std::vector<ContextMenuEntryData>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

SearchResult with_target(std::string target) {
  SearchResult r;
  r.id = "r";
  r.title = "R";
  r.launch_target = Path(std::move(target));
  return r;
}

TEST(ContextMenuEntries, BuiltInEntriesFollowTheTarget) {
  test::TempDir dir;
  const std::string program = (dir.path() / "Tool.EXE").string();
  std::ofstream(program) << "x";
  struct Case {
    const char* name;
    std::string target;
    bool favorite_allowed;
    bool is_favorite;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"existing program", program, true, false,
       {"add-favorite", "open-directory", "run-as-admin", "copy-title", "copy-path"}},
      {"missing program", (dir.path() / "gone.exe").string(), true, false, {"add-favorite", "copy-title", "copy-path"}},
      {"apps folder item", "shell:appsfolder\\Foo!App", false, false, {"run-as-admin", "copy-title"}},
      {"web address", "https://example.com/x", false, false, {"copy-title", "copy-url"}},
      {"web address with a blank", "https://example.com/a b", false, false, {"copy-title"}},
      {"favourite where favouring is not allowed", "", false, true, {"remove-favorite", "copy-title"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(build_context_menu_entries(with_target(c.target), false, c.is_favorite, c.favorite_allowed)), c.want)
        << c.name;
  }
}

TEST(ContextMenuEntries, PluginCustomAndLaunchEntriesFollowInOrder) {
  SearchResult r = with_target("");
  r.actions.push_back(Action{Action::Plugin{"p", "run", IconSpec::named("star")}});
  ContextMenuAction custom;
  custom.id = "c1";
  custom.title = "Custom";
  custom.subtitle = "Does it";
  r.actions.push_back(Action{Action::ContextMenu{custom}});
  r.actions.push_back(Action{Action::Plugin{"p", "run", std::nullopt}});
  LaunchEntry entry;
  entry.target = Path("/usr/bin/other");
  const SecondaryEntries secondary = [entry](const SearchResult&, bool) {
    return std::vector<std::pair<std::size_t, LaunchEntry>>{{2, entry}};
  };
  const auto entries =
      build_context_menu_entries(r, false, false, false, secondary, [](const LaunchEntry&) { return std::string("other"); });
  EXPECT_EQ(ids(entries), (std::vector<std::string>{"copy-title", "plugin-action:run", "custom-context:c1",
                                                     "plugin-action:run", "section:other-launch-entries", "launch:2"}));
  EXPECT_EQ(entries[1].glyph, "star");
  EXPECT_EQ(entries[1].section, "plugin");
  EXPECT_EQ(entries[2].secondary, "Does it");
  EXPECT_EQ(entries[2].label, "Custom");
  EXPECT_EQ(entries[5].label, "other");
  EXPECT_EQ(entries[5].section, "launch");
}

TEST(ContextMenuEntries, WidthsComeFromTheTextEstimate) {
  EXPECT_EQ(estimate_text_width("Copy title", 13), 60u);
  EXPECT_EQ(estimate_text_width("", 13), 0u);
  EXPECT_EQ(estimate_text_width("\u6d4b", 10), 10u);
  const auto entries = build_context_menu_entries(with_target(""), false, false, false);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(context_menu_width("en", entries[0]), 144);
  EXPECT_EQ(context_menu_max_width("en", entries), 180);
  ContextMenuEntryData with_shortcut = entries[0];
  with_shortcut.shortcut = "Ctrl+O";
  EXPECT_EQ(context_menu_width("en", with_shortcut), 60 + 196);
}

}  // namespace
}  // namespace vemra::ui
