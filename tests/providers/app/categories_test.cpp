/*
 * Checks how a launch target maps to a result category and how whole records get theirs from their
 * launch entries.
 */
#include "providers/app/categories_p.h"

#include <gtest/gtest.h>

namespace vemra::discovery {
namespace {

TEST(Categories, LaunchTargetsClassifyByKindAndExtension) {
  struct Case {
    std::string target;
    TargetClass expected;
  } cases[] = {
      {"shell:AppsFolder\\a!App", {false, ResultCategory::Application}},
      {"https://example.com/", {true, ResultCategory::Website}},
      {"/links/Portal.url", {false, ResultCategory::Website}},
      {"/docs/Readme.TXT", {false, ResultCategory::Document}},
      {"/tools/TOOL.EXE", {false, ResultCategory::Application}},
      {"/x/archive.zip", {false, ResultCategory::Other}},
      {"/x/README", {false, ResultCategory::Other}},
      {"http://", {false, ResultCategory::Other}},
      {"", {false, ResultCategory::Other}},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_launch_target(c.target), c.expected) << c.target;
}

// The document has an AppsFolder entry first, yet its later file entry decides. A category already
// set, such as Game, is kept, and a record without entries ends as Other.
TEST(Categories, FirstFileEntryDecidesAndWebsitesGetTheirHandlerIcon) {
  SearchResult doc;
  doc.launch_entries = {LaunchEntry{AppSourceKind::AppsFolder, "s", "shell:AppsFolder\\a!App", "", {}, {}},
                        LaunchEntry{AppSourceKind::Desktop, "/d", "/docs/Readme.TXT", "", {}, {}}};
  SearchResult web;
  web.launch_entries = {LaunchEntry{AppSourceKind::Desktop, "/d", "https://example.com/", "", {}, {}}};
  SearchResult game;
  game.category = ResultCategory::Game;
  SearchResult empty;
  std::vector<SearchResult> records = {doc, web, game, empty};
  infer_record_categories(records);
  EXPECT_EQ(records[0].category, ResultCategory::Document);
  EXPECT_EQ(records[1].category, ResultCategory::Website);
  EXPECT_EQ(records[1].icon, IconSpec::default_open("https://example.com/"));
  EXPECT_EQ(records[2].category, ResultCategory::Game);
  EXPECT_EQ(records[3].category, ResultCategory::Other);
}

}  // namespace
}  // namespace vemra::discovery
