#include "core/model/search_result.h"

#include <gtest/gtest.h>

#include "support/user_folders.h"

#include <functional>

namespace vemra {
namespace {

SearchResult sample() {
  SearchResult r;
  r.id = "app:x";
  r.identity = "exe:/usr/bin/x";
  r.title = "X";
  r.category = ResultCategory::Application;
  r.aliases = {"ex", "why"};
  r.launch_target = Path("/usr/bin/x");
  r.source = AppSource{AppSourceKind::StartMenu};
  r.sources = {r.source};
  r.icon = IconSpec::system("/usr/bin/x");
  return r;
}

TEST(SearchResultTest, EqualityComparesPathsAsPathsAndTextsExactly) {
  struct Case {
    const char* what;
    std::function<void(SearchResult&)> change;
    bool equal;
  };
  const Case cases[] = {
      {"same", [](SearchResult&) {}, true},
      {"target with doubled separator", [](SearchResult& r) { r.launch_target = Path("/usr//bin/x/"); }, true},
      {"title case", [](SearchResult& r) { r.title = "x"; }, false},
      {"aliases order", [](SearchResult& r) { r.aliases = {"why", "ex"}; }, false},
      {"icon gone", [](SearchResult& r) { r.icon.reset(); }, false},
      {"icon of another holder, same path", [](SearchResult& r) { r.icon = IconSpec::system("/usr/bin/./x"); }, true},
      {"system vs default open", [](SearchResult& r) { r.icon = IconSpec::default_open("/usr/bin/x"); }, false},
      {"custom source text", [](SearchResult& r) { r.sources = {AppSource::custom("StartMenu")}; }, false},
      {"bias", [](SearchResult& r) { r.ranking_bias = -1; }, false},
      {"allow favorite", [](SearchResult& r) { r.allow_favorite = false; }, false},
  };
  const SearchResult base = sample();
  for (const Case& c : cases) {
    SearchResult other = sample();
    c.change(other);
    EXPECT_EQ(base == other, c.equal) << c.what;
    EXPECT_EQ(search_result_ne(base, other), !c.equal) << c.what;
  }
}

TEST(SearchResultTest, CopiesShareTheSystemIconPath) {
  const SearchResult a = sample();
  const SearchResult b = a;
  EXPECT_EQ(a.icon->get_if<IconSpec::System>()->path.get(), b.icon->get_if<IconSpec::System>()->path.get());
}

TEST(SearchResultTest, PathsCheckFindsNonUtf8PathAnywhere) {
  struct Case {
    const char* what;
    std::function<void(SearchResult&)> change;
  };
  const std::filesystem::path bad = test::path_without_utf8_form();
  const Case cases[] = {
      {"target", [&](SearchResult& r) { r.launch_target = Path(bad); }},
      {"working directory", [&](SearchResult& r) { r.launch_working_directory = Path(bad); }},
      {"icon", [&](SearchResult& r) { r.icon = IconSpec::system(bad); }},
      {"entry", [&](SearchResult& r) { r.launch_entries.push_back({AppSource{}, Path("/a"), Path(bad), "", {}, {}}); }},
      {"launch action",
       [&](SearchResult& r) { r.actions.push_back({Action::Launch{{AppSource{}, Path(bad), Path("/a"), "", {}, {}}}}); }},
      {"package location", [&](SearchResult& r) { r.package_metadata = PackageMetadata{{}, Path(bad), {}}; }},
      {"detail icon block",
       [&](SearchResult& r) {
         r.detail = DetailView{};
         r.detail->blocks.push_back({DetailBlock::Icon{"g", "c", IconSpec::resource(bad)}});
       }},
  };
  EXPECT_TRUE(search_result_paths_are_utf8(sample()));
  for (const Case& c : cases) {
    SearchResult r = sample();
    c.change(r);
    EXPECT_FALSE(search_result_paths_are_utf8(r)) << c.what;
  }
}

TEST(SearchResultTest, SanitizeMakesOutsideTextsValid) {
  SearchResult r = sample();
  r.title = "Doc \xE9t\xE9";
  r.aliases = {"\xFF"};
  r.description = "ok";
  r.detail = DetailView{"t\xC3", "", {{DetailBlock::Table{{"a"}, {{"\x80"}}}}}, {}, "", {}, false};
  r.actions.push_back({Action::UpdateSession{{{"k\xFF", "v"}}}});
  sanitize_search_result_texts(r);
  EXPECT_EQ(r.title, "Doc \xEF\xBF\xBDt\xEF\xBF\xBD");
  EXPECT_EQ(r.aliases[0], "\xEF\xBF\xBD");
  EXPECT_EQ(r.description, "ok");
  EXPECT_EQ(r.detail->title, "t\xEF\xBF\xBD");
  EXPECT_EQ(r.detail->blocks[0].get_if<DetailBlock::Table>()->rows[0][0], "\xEF\xBF\xBD");
  EXPECT_EQ(r.actions[0].get_if<Action::UpdateSession>()->updates.count("k\xEF\xBF\xBD"), 1u);
}

}  // namespace
}  // namespace vemra
