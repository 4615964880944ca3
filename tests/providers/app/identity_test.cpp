#include "providers/app/identity_p.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vemra::discovery {
namespace {

SearchResult record(AppSource source, std::string identity, std::string title, std::string target) {
  SearchResult r;
  r.id = identity;
  r.identity = std::move(identity);
  r.title = std::move(title);
  r.source = source;
  r.sources = {source};
  r.launch_target = target;
  r.launch_entries.push_back(LaunchEntry{source, target, target, "", std::nullopt, std::nullopt});
  return r;
}

TEST(IdentityMerge, BetterSourceBecomesCanonicalAndKeepsEverything) {
  std::vector<SearchResult> records = {
      record(AppSourceKind::StartMenu, "exe:/opt/app/app.exe", "App Shortcut", "/opt/app/app.exe"),
      record(AppSourceKind::AppsFolder, "exe:/opt/app/app.exe", "App", "/opt/app/app.exe"),
  };
  records[1].launch_entries[0].source = AppSourceKind::AppsFolder;
  test::ScopedEnv debug("VEMRA_ALL_PROVIDER_DEBUG", "1");
  testing::internal::CaptureStderr();
  MergeCounts counts = merge_by_identity(records);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(counts.identity_merges, 1u);
  EXPECT_EQ(counts.launch_entries_removed, 1u);
  const SearchResult& r = records[0];
  EXPECT_EQ(r.title, "App");
  EXPECT_EQ(r.source, AppSource(AppSourceKind::AppsFolder));
  // The program stem "app" comes first among the equal lower-case forms.
  EXPECT_EQ(r.aliases, (std::vector<std::string>{"app", "App Shortcut"}));
  EXPECT_EQ(r.sources, (std::vector<AppSource>{AppSourceKind::AppsFolder, AppSourceKind::StartMenu}));
  ASSERT_EQ(r.launch_entries.size(), 1u);
  EXPECT_EQ(r.launch_entries[0].source, AppSource(AppSourceKind::AppsFolder));
  EXPECT_NE(err.find("[provider] identity merge identity=exe:/opt/app/app.exe existing_source=StartMenu "
                     "incoming_source=AppsFolder canonical_source=AppsFolder canonical_replaced=true "
                     "existing_launch_entries=1 incoming_launch_entries=1\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[provider] launch behavior dedup identity=exe:/opt/app/app.exe title=App source=AppsFolder "
                     "before=2 after=1 removed=1\n"),
            std::string::npos);
}

TEST(IdentityMerge, RulesOfFieldsAliasesAndBlankIdentities) {
  auto a = record(AppSourceKind::Shortcut, "k", "Foo", "/a");
  auto b = record(AppSourceKind::ControlPanel, "k", "foo", "/a");
  a.aliases = {"Bar"};
  a.category = ResultCategory::Application;
  b.category = ResultCategory::Website;
  b.ranking_bias = -5;
  auto blank = record(AppSourceKind::Desktop, "   ", "Zed", "/z");
  auto other_case = record(AppSourceKind::Desktop, "K", "Other", "/o");
  std::vector<SearchResult> records = {a, b, blank, other_case};
  merge_by_identity(records);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].title, "Foo");
  EXPECT_EQ(records[0].source, AppSource(AppSourceKind::Shortcut));  // equal ranks: the first stays
  EXPECT_EQ(records[0].aliases, (std::vector<std::string>{"Bar", "Foo"}));
  EXPECT_EQ(records[0].category, ResultCategory::Website);
  EXPECT_EQ(records[0].ranking_bias, -5);
  EXPECT_EQ(records[1].title, "Other");
  EXPECT_EQ(records[2].title, "Zed");
  EXPECT_EQ(records[2].aliases, (std::vector<std::string>{"Zed"}));
}

TEST(IdentityMerge, AumidAddsPackageWordsOnce) {
  auto a = record(AppSourceKind::AppsFolder, "aumid:microsoft.windowscalculator_8wekyb3d8bbwe!app", "Calc",
                  "shell:AppsFolder\\x");
  auto b = a;
  b.source = AppSourceKind::Package;
  std::vector<SearchResult> records = {a, b};
  merge_by_identity(records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].metadata.technical,
            (std::vector<std::string>{"microsoft windowscalculator", "microsoft.windowscalculator_8wekyb3d8bbwe!app"}));
}

TEST(IdentityMerge, EmptyListStaysEmpty) {
  std::vector<SearchResult> none;
  MergeCounts c = merge_by_identity(none);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(c.identity_merges, 0u);
  EXPECT_EQ(c.launch_entries_removed, 0u);
}

}  // namespace
}  // namespace vemra::discovery
