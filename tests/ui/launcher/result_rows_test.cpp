/*
 * Checks how results become rows, how rows are grouped into sections and which category chips are
 * offered, all without a window or an engine. The grouping and chip tests make plain results, and
 * state_of turns them into a ResultListState whose rows and results share the same indices, so a
 * row_index in a section can be read as a position in the test's input. The remaining tests call
 * the functions for kinds, badge widths, glyph names and single rows directly.
 */
#include "ui/launcher/result_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemra::ui {
namespace {

SearchResult result(std::string id, ResultCategory category) {
  SearchResult r;
  r.id = std::move(id);
  // Reads r.id because id has already been moved from.
  r.title = r.id;
  r.category = category;
  return r;
}

// The flag lists may be shorter than results; a missing entry counts as false. The candidate is an
// index into results, and nullopt pins nothing.
ResultListState state_of(std::vector<SearchResult> results, QueryMode mode, std::string filter = "all",
                         std::vector<bool> demoted = {}, std::vector<bool> favorite = {},
                         std::optional<std::size_t> candidate = std::nullopt) {
  ResultListState s;
  for (std::size_t i = 0; i < results.size(); ++i) {
    PreparedResultRow row = build_result_row(results[i], false, std::nullopt, i < favorite.size() && favorite[i],
                                             i < demoted.size() && demoted[i], {});
    row.best_match_candidate = candidate && *candidate == i;
    s.rows.push_back(row);
  }
  // Moved only after the loop, which still reads results to build the rows.
  s.results = std::make_shared<const std::vector<SearchResult>>(std::move(results));
  s.mode = mode;
  s.category_filter = std::move(filter);
  return s;
}

std::vector<SearchResult> apps(int n, const char* prefix = "app", ResultCategory c = ResultCategory::Application) {
  std::vector<SearchResult> out;
  for (int i = 0; i < n; ++i) out.push_back(result(std::string(prefix) + std::to_string(i), c));
  return out;
}

TEST(ResultRows, KindGroupsShowThreeRowsAndOfferSeeMoreFromFour) {
  struct Case {
    int apps;
    std::size_t shown;
    std::string see_more;
  };
  for (const Case& c : {Case{3, 3, ""}, Case{4, 3, "application"}, Case{7, 3, "application"}}) {
    const auto sections = build_result_sections(state_of(apps(c.apps), QueryMode::Typed));
    // The builder returns one entry per shown row, not per section, so a single kind gives at most
    // 3 here.
    ASSERT_EQ(sections.size(), c.shown) << c.apps;
    EXPECT_EQ(sections[0].see_more_filter, c.see_more) << c.apps;
    // Counts the whole group, hidden rows included: 7 apps show 3 entries, yet the first one
    // reports 7.
    EXPECT_EQ(sections[0].section_size, static_cast<std::size_t>(c.apps));
    EXPECT_TRUE(sections[0].starts_section);
    EXPECT_FALSE(sections[1].starts_section);
    EXPECT_EQ(sections[1].see_more_filter, "");
  }
}

TEST(ResultRows, BestMatchIsPinnedFirstAndDemotedRowsFallBack) {
  auto results = apps(2);
  results.push_back(result("cmd", ResultCategory::Command));
  results.push_back(result("doc", ResultCategory::Document));
  // Row 0 is a demoted document, row 2 the command; the best match is row 1.
  results[0].category = ResultCategory::Document;
  // Rows 0 and 2 are both demoted, but only the document drops to the fallbacks; the command keeps
  // its own section.
  auto s = state_of(results, QueryMode::Typed, "all", {true, false, true, false}, {}, 1);
  const auto sections = build_result_sections(s);
  std::vector<std::pair<std::string, std::size_t>> got;
  for (const auto& e : sections) got.emplace_back(e.section_id, e.row_index);
  const std::vector<std::pair<std::string, std::size_t>> want = {
      {"best_match", 1}, {"command", 2}, {"document", 3}, {"fallbacks", 0}};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(sections[0].best_match);
}

TEST(ResultRows, EmptyQueryGroupsFavoritesCommandsAndSuggestions) {
  auto results = apps(3);
  results[1].category = ResultCategory::Command;
  // Row 1 is both a favorite and a command, and is listed once, under command.
  auto s = state_of(results, QueryMode::Empty, "all", {}, {true, true, false});
  std::vector<std::string> ids;
  for (const auto& e : build_result_sections(s)) ids.push_back(e.section_id + ":" + std::to_string(e.row_index));
  EXPECT_EQ(ids, (std::vector<std::string>{"favorites:0", "command:1", "suggestions:2"}));
}

TEST(ResultRows, KindFilterListsEverySuchResultAsOneSection) {
  auto results = apps(5);
  results.push_back(result("doc", ResultCategory::Document));
  // The kind filter lifts the three-row limit and leaves the document out, so all 5 apps are
  // listed.
  const auto sections = build_result_sections(state_of(results, QueryMode::Typed, "application"));
  ASSERT_EQ(sections.size(), 5u);
  EXPECT_EQ(sections[0].section_size, 5u);
  EXPECT_EQ(sections[4].section_id, "application");
}

TEST(ResultRows, CategoryChipsFollowTheirRules) {
  struct Case {
    const char* name;
    ResultListState state;
    // Includes the "all" chip: one kind gives 2 chips and two kinds give 3, unless the chips are
    // hidden.
    std::size_t chips;
  };
  auto mixed = apps(1);
  mixed.push_back(result("doc", ResultCategory::Document));
  // With a pinned best match, 5 apps leave 4 others, more than a group shows, and get chips; 4
  // apps leave 3 and get none. A kind filter keeps the chips even with 2 results, whereas an empty
  // query or a session with one kind has none even with 6.
  const std::vector<Case> cases = {
      {"one kind of 5 with a pinned best match of that kind", state_of(apps(5), QueryMode::Typed, "all", {}, {}, 0), 2},
      {"one kind of 4 with a pinned best match", state_of(apps(4), QueryMode::Typed, "all", {}, {}, 0), 0},
      {"one kind of 4 without a best match", state_of(apps(4), QueryMode::Typed), 2},
      {"one kind and a kind filter", state_of(apps(2), QueryMode::Typed, "application"), 2},
      {"empty query, one kind", state_of(apps(6), QueryMode::Empty), 0},
      {"session, one kind", state_of(apps(6), QueryMode::Session), 0},
      {"two kinds on the empty query", state_of(mixed, QueryMode::Empty), 3},
      {"no results", state_of({}, QueryMode::Typed), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(build_category_filters(c.state).size(), c.chips) << c.name;
  const auto chips = build_category_filters(state_of(mixed, QueryMode::Typed));
  ASSERT_EQ(chips.size(), 3u);
  EXPECT_EQ(chips[0], (CategoryFilterChip{"all", 2}));
  EXPECT_EQ(chips[1], (CategoryFilterChip{"application", 1}));
  EXPECT_EQ(chips[2], (CategoryFilterChip{"document", 1}));
}

TEST(ResultRows, EffectiveCategoryMakesCommandsOfEngineEntriesAndShortcutLaunches) {
  SearchResult engine_entry = result("e", ResultCategory::Application);
  engine_entry.actions.push_back(Action{Action::ContextMenu{}});
  // The deciding action is the second one, so looking at the first alone would miss it.
  engine_entry.actions.push_back(Action{Action::EnterSearchEngine{"g "}});
  EXPECT_EQ(result_kind(engine_entry), "command");

  SearchResult shortcut = result("s", ResultCategory::Other);
  shortcut.source = AppSource(AppSourceKind::Shortcut);
  LaunchEntry entry;
  entry.source = AppSource(AppSourceKind::Shortcut);
  shortcut.actions.push_back(Action{Action::Launch{entry}});
  EXPECT_EQ(result_kind(shortcut), "command");
  // Only the category changes: the same shortcut launch makes a command of Other but not of Game.
  shortcut.category = ResultCategory::Game;
  EXPECT_EQ(result_kind(shortcut), "game");
}

TEST(ResultRows, BadgeWidthCountsCharacters) {
  struct Case {
    std::string badge;
    std::int32_t width;
  };
  // 44 is the floor, shared by the empty badge and "abc". In UTF-8 each accented letter takes two
  // bytes, so the last badge has 10 bytes but must get 51, just like "abcde".
  for (const Case& c : {Case{"", 44}, Case{"abc", 44}, Case{"abcde", 51}, Case{std::string(15, 'x'), 120},
                        Case{"\u00e9\u00e9\u00e9\u00e9\u00e9", 51}}) {
    EXPECT_EQ(badge_width_for(c.badge), c.width) << c.badge;
  }
}

TEST(ResultRows, BuiltinGlyphNamesAreExact) {
  EXPECT_EQ(builtin_glyph_name(IconSpec::named("book")), "book");
  // Matching is case-sensitive, and a name without a glyph gives an empty string.
  EXPECT_EQ(builtin_glyph_name(IconSpec::named("Book")), "");
  EXPECT_EQ(builtin_glyph_name(IconSpec::named("vemra")), "book");
  EXPECT_EQ(builtin_glyph_name(IconSpec::calculator()), "calculator");
  EXPECT_EQ(builtin_glyph_name(IconSpec::named("settings")), "");
  EXPECT_EQ(builtin_glyph_name(std::nullopt), "");
}

TEST(ResultRows, SubtitleAndIconKindFollowCategoryAndAdvancedFlag) {
  LaunchEntry entry;
  entry.target = Path("/opt/tools/run.sh");
  // The padding must be trimmed: the expected subtitles join target and arguments with a single
  // space.
  entry.arguments = "  --x  ";
  RowSources sources;
  sources.primary_launch_entry = [entry](const SearchResult&) { return std::optional<LaunchEntry>(entry); };
  sources.describe_app_identity = [](const Path&) { return std::optional<std::string>("A tool"); };

  SearchResult doc = result("d", ResultCategory::Document);
  doc.location = "loc";
  // Without the advanced flag the file name is cut off and only its folder shows; with it the full
  // path does. The location "loc" appears in neither.
  EXPECT_EQ(build_result_row(doc, false, {}, false, false, sources).subtitle, "/opt/tools --x");
  EXPECT_EQ(build_result_row(doc, true, {}, false, false, sources).subtitle, "/opt/tools/run.sh --x");

  LaunchEntry web = entry;
  web.target = Path("https://example.com/a");
  web.arguments = "";
  RowSources web_sources = sources;
  web_sources.primary_launch_entry = [web](const SearchResult&) { return std::optional<LaunchEntry>(web); };
  // A web address stays whole even without the flag, and empty arguments add no trailing space.
  EXPECT_EQ(build_result_row(doc, false, {}, false, false, web_sources).subtitle, "https://example.com/a");

  SearchResult app = result("a", ResultCategory::Application);
  const auto plain = build_result_row(app, false, {}, false, false, sources);
  EXPECT_EQ(plain.subtitle, "A tool");
  EXPECT_EQ(plain.icon_kind, "application");
  // The advanced flag clears the icon kind of an application, but not that of the control panel
  // below.
  EXPECT_EQ(build_result_row(app, true, {}, false, false, sources).icon_kind, "");

  SearchResult panel = result("c", ResultCategory::ControlPanel);
  EXPECT_EQ(build_result_row(panel, true, {}, false, false, sources).icon_kind, "control-panel");
  // Stays empty although the sources offer both a launch entry and a description.
  EXPECT_EQ(build_result_row(panel, false, {}, false, false, sources).subtitle, "");
}

}  // namespace
}  // namespace vemra::ui
