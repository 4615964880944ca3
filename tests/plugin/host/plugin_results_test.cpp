/*
 * Checks how items a plugin returns become launcher search results, down to text limits, word
 * lists, actions, icons, asset paths, ranking and detail views. Most tests change a field on an
 * item or on the Fixture's manifest and pass it through one() or convert(), which hand
 * plugin_items_to_results a source built from that same Fixture. Helpers such as
 * resolve_plugin_asset_path, resolve_plugin_icon and convert_plugin_detail_view are also called
 * directly with a folder. Because the Fixture's folder exists on disk, link and path rules run
 * against real files. Expected values are written out in full, so a changed limit or fallback
 * shows up as a failed comparison.
 */
#include "plugin/host/plugin_results_p.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/engine/query_text.h"
#include "support/temp_dir.h"

namespace vemra::plugin {
namespace {

namespace fs = std::filesystem;

// n counts whole units, not bytes, so a multi-byte character is not split here: repeat("é", 300)
// has 300 characters in 600 bytes of UTF-8. The length tests rely on that gap to tell a character
// limit from a byte limit.
std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// The number on the end makes the words distinct, so removal of repeats cannot shrink a list whose
// length is being tested. words("c", 20) runs from c0 to c19.
std::vector<std::string> words(std::string_view stem, std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(std::string(stem) + std::to_string(i));
  return out;
}

PluginCommand command(std::string id, std::vector<std::string> action_words, std::vector<std::string> keywords = {}) {
  PluginCommand c;
  c.id = std::move(id);
  c.title = "Title";
  c.action_words = std::move(action_words);
  c.keywords = std::move(keywords);
  return c;
}

// A plugin "wx" in a real folder; weight and trigger words as a test sets them.
struct Fixture {
  test::TempDir dir;
  PluginManifest manifest;
  // Read through the callback in source() when the conversion asks for it, so a test can set it
  // between conversions on one Fixture.
  std::int32_t weight = 0;

  // The order of the action words matters: "weather" comes first and is the word the session entry
  // test expects as the search prefix.
  Fixture() {
    manifest.id = "wx";
    manifest.name = "Weather";
    manifest.commands.push_back(command("now", {"weather", "wt"}, {"forecast"}));
  }

  // The source points at this Fixture's manifest and captures this for the weight, so it must not
  // outlive the Fixture. convert() builds a new one for each call, which is why changes to the
  // manifest take effect at once.
  PluginResultSource source() const {
    return PluginResultSource{"wx", dir.path(), &manifest, [this] { return weight; },
                              [](const PluginCommand& c) { return c.action_words; }};
  }

  // The default query is not blank, so items meant only for the empty query are dropped unless a
  // test passes its own query.
  std::vector<SearchResult> convert(std::vector<PluginItem> items, std::string_view query = "q",
                                    std::optional<std::string> command_id = std::nullopt, std::uint64_t limit = 128,
                                    std::string_view language = "en") const {
    return plugin_items_to_results(std::move(items), source(), query, command_id, limit, language);
  }

  // The gtest ASSERT macros return from the function without a value and so cannot be used here.
  // The size is checked with EXPECT instead, and an empty list gives a default result because
  // front() on an empty vector is undefined.
  SearchResult one(PluginItem item, std::optional<std::string> command_id = std::nullopt) const {
    auto results = convert({std::move(item)}, "q", std::move(command_id));
    EXPECT_EQ(results.size(), 1u);
    return results.empty() ? SearchResult{} : results.front();
  }
};

PluginItem item(std::string id) {
  PluginItem i;
  i.id = std::move(id);
  i.title = "T";
  return i;
}

// The characters differ in byte length, which a byte count would get wrong: "éé字字" takes 2 + 2 + 3
// + 3 bytes, and a limit of 3 must keep the first 7 bytes. A limit at or above the length leaves
// the text alone, and 0 empties it.
TEST(PluginResultsTest, TruncateCountsUnicodeScalarsNotBytes) {
  struct Case {
    std::string text;
    std::size_t chars;
    std::string expected;
  };
  const Case cases[] = {
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", 10, "abc"},
      {"éé字字", 3, "éé字"},
      {"😀😀", 1, "😀"},
      {"x", 0, ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    truncate_chars(text, c.chars);
    EXPECT_EQ(text, c.expected) << c.text << " " << c.chars;
  }
  // The 70000 characters take 210000 bytes; the bound of 65536 is applied to characters, so 196608
  // bytes remain.
  EXPECT_EQ(engine::count_chars(truncate_plugin_text(repeat("字", 70000))), 65536u);
}

// Each text is longer than its bound, and most use multi-byte characters so that a cut by bytes
// would show. Ids and session keys keep 256 characters, titles 512, and subtitles, targets and
// session values 4096.
TEST(PluginResultsTest, ItemTextsAreCutToTheirBounds) {
  Fixture f;
  PluginItem i;
  i.id = repeat("é", 300);
  i.title = repeat("字", 600);
  i.subtitle = repeat("a", 5000);
  i.target = repeat("😀", 5000);
  i.command_id = repeat("c", 300);
  i.actions = {PluginAction{repeat("ä", 200), std::nullopt}};
  i.session_updates = {{repeat("k", 300), repeat("v", 5000)}};
  SearchResult r = f.one(i);
  // The "plugin:wx:" prefix is added on top of the 256 characters kept from the item's id and does
  // not count towards them.
  EXPECT_EQ(r.id, "plugin:wx:" + repeat("é", 256));
  EXPECT_EQ(r.identity, r.id);
  EXPECT_EQ(r.title, repeat("字", 512));
  EXPECT_EQ(r.location, repeat("a", 4096));
  EXPECT_EQ(r.launch_target, Path(repeat("😀", 4096)));
  ASSERT_EQ(r.actions.size(), 1u);
  // Session updates take the place of the item's own action, so the single action left is the
  // update. The null check must come before the pointer is followed on the next line.
  ASSERT_NE(r.actions[0].get_if<Action::UpdateSession>(), nullptr);
  const auto& updates = r.actions[0].get_if<Action::UpdateSession>()->updates;
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates.begin()->first, repeat("k", 256));
  EXPECT_EQ(updates.begin()->second, repeat("v", 4096));
}

TEST(PluginResultsTest, IdsSourceAndFixedFields) {
  Fixture f;
  // An empty id is accepted and leaves just the prefix, so the item is not dropped for lacking
  // one.
  SearchResult r = f.one(item(""));
  EXPECT_EQ(r.id, "plugin:wx:");
  EXPECT_EQ(r.source, AppSource::custom("plugin:wx"));
  EXPECT_EQ(r.sources, std::vector<AppSource>{AppSource::custom("plugin:wx")});
  EXPECT_TRUE(r.launch_target.empty());
  EXPECT_EQ(r.launch_arguments, "");
  EXPECT_FALSE(r.launch_working_directory || r.description || r.app_user_model_id || r.package_family_name ||
               r.package_metadata || r.detail || r.icon);
  EXPECT_TRUE(r.allow_favorite);
  // Two items with one id stay two results.
  EXPECT_EQ(f.convert({item("a"), item("a")}).size(), 2u);
}

// The item's own lists draw on the budget in the order aliases, keywords, context, technical, and
// the added words get what is left. For 10/10/20/5 that is 10 + 10 + 12 = 32, with nothing left
// for technical. For 1/0/0/30 the item uses 31, so one of the two added words fits and the keyword
// count is 1. For 2/1/1/1 both fit, and keywords grow from 1 to 3.
TEST(PluginResultsTest, WordListsShareOneBudgetOf32) {
  struct Case {
    std::size_t aliases, keywords, context, technical;
    std::size_t want_aliases, want_keywords, want_context, want_technical;
  };
  // The command adds "forecast" and the manifest "sky" while room is left.
  const Case cases[] = {
      {40, 5, 0, 0, 32, 0, 0, 0},
      {10, 30, 0, 0, 10, 22, 0, 0},
      {10, 10, 20, 5, 10, 10, 12, 0},
      {0, 0, 0, 40, 0, 0, 0, 32},
      {2, 1, 1, 1, 2, 3, 1, 1},
      {1, 0, 0, 30, 1, 1, 0, 30},
  };
  Fixture f;
  f.manifest.keywords = {"sky"};
  for (const Case& c : cases) {
    PluginItem i = item("a");
    i.aliases = words("al", c.aliases);
    i.keywords = words("kw", c.keywords);
    i.context = words("cx", c.context);
    i.technical = words("te", c.technical);
    // The command is named so that its "forecast" joins the manifest's "sky" as a second added
    // word. Its action words do not appear in the alias counts, since this item is not a session
    // entry.
    SearchResult r = f.one(i, "now");
    const std::string label = std::to_string(c.aliases) + "/" + std::to_string(c.keywords) + "/" +
                              std::to_string(c.context) + "/" + std::to_string(c.technical);
    EXPECT_EQ(r.aliases.size(), c.want_aliases) << label;
    EXPECT_EQ(r.metadata.keywords.size(), c.want_keywords) << label;
    EXPECT_EQ(r.metadata.context.size(), c.want_context) << label;
    EXPECT_EQ(r.metadata.technical.size(), c.want_technical) << label;
  }
}

TEST(PluginResultsTest, AddedWordsComeAfterTheItemsAndSkipNormalisedRepeats) {
  Fixture f;
  // The blank entry normalises to nothing and is left out. "Forecast" keeps its capital because
  // repeats are compared in normalised form while the word is stored as written, and the
  // manifest's words are added before the command's.
  f.manifest.keywords = {"Forecast", "sky", " "};
  PluginItem i = item("a");
  i.keywords = {"SKY"};
  SearchResult r = f.one(i, "now");
  // "sky" repeats "SKY" once normalised; the command's "forecast" repeats the manifest's word.
  EXPECT_EQ(r.metadata.keywords, (std::vector<std::string>{"SKY", "Forecast"}));
  // Manifest keywords count without a command too.
  EXPECT_EQ(f.one(item("b")).metadata.keywords, (std::vector<std::string>{"Forecast", "sky"}));

  // The return value tells whether the word was added. Case, outer blanks and runs of inner blanks
  // do not make a word different, a blank word is refused, and a long one is cut to 256 characters
  // before it is stored.
  std::vector<std::string> list = {"Hello  World"};
  EXPECT_FALSE(add_unique_alias(list, " hello world "));
  EXPECT_FALSE(add_unique_alias(list, "  "));
  EXPECT_TRUE(add_unique_alias(list, repeat("字", 300)));
  EXPECT_EQ(list.back(), repeat("字", 256));
}

TEST(PluginResultsTest, CategoryWords) {
  struct Case {
    std::optional<std::string> word;
    ResultCategory expected;
  };
  // Words match after trimming and regardless of case, and a hyphen counts as an underscore, so "
  // Control-Panel \t" and "control_panel" agree. A word that is not recognised falls back to
  // Application, just as an empty or absent one does; "settings" and "command" take that same
  // path.
  const Case cases[] = {
      {"game", ResultCategory::Game},
      {" Control-Panel \t", ResultCategory::ControlPanel},
      {"control_panel", ResultCategory::ControlPanel},
      {"WEBSITE", ResultCategory::Website},
      {"calculator", ResultCategory::Calculator},
      {"document", ResultCategory::Document},
      {"bookmark", ResultCategory::Bookmark},
      {"window", ResultCategory::Window},
      {"other", ResultCategory::Other},
      {"settings", ResultCategory::Application},
      {"command", ResultCategory::Application},
      {"unclassified", ResultCategory::Application},
      {"", ResultCategory::Application},
      {std::nullopt, ResultCategory::Application},
  };
  Fixture f;
  for (const Case& c : cases) {
    PluginItem i = item("a");
    i.category = c.word;
    EXPECT_EQ(f.one(i).category, c.expected) << c.word.value_or("(none)");
  }
}

// What the item carries decides its primary actions: session updates come first, then a session
// entry, and otherwise its own list of actions. The items below are built on one another to show
// each step taking over from the one after it.
TEST(PluginResultsTest, PrimaryActions) {
  Fixture f;
  // "open_detail" is a reserved id that becomes the launcher's own OpenDetail action. That action
  // holds no icon, so the one given here does not reach the result.
  const PluginAction open{"open_detail", IconRef{IconRef::Named{"x"}}};
  const PluginAction copy{"copy", IconRef{IconRef::Named{"copy"}}};
  const Action plugin_copy{Action::Plugin{"wx", "copy", IconSpec::named("copy")}};

  // An action with an empty id is still passed on as a Plugin action, and the order of the list is
  // kept.
  PluginItem plain = item("a");
  plain.actions = {open, copy, PluginAction{"", std::nullopt}};
  EXPECT_EQ(f.one(plain).actions,
            (std::vector<Action>{Action{Action::OpenDetail{}}, plugin_copy,
                                 Action{Action::Plugin{"wx", "", std::nullopt}}}));

  PluginItem entry = item("b");
  // This action is set to show that a session entry replaces it: the result has EnterSearchEngine
  // alone, made of the first trigger word and a space.
  entry.actions = {copy};
  entry.session_entry = true;
  entry.aliases = {"WT"};
  SearchResult r = f.one(entry, "now");
  EXPECT_EQ(r.actions, std::vector<Action>{Action{Action::EnterSearchEngine{"weather "}}});
  // "wt" repeats the alias "WT" once normalised.
  EXPECT_EQ(r.aliases, (std::vector<std::string>{"WT", "weather"}));
  EXPECT_TRUE(r.allow_favorite);

  // Without a command there is no trigger word and so no action at all.
  EXPECT_TRUE(f.one(entry).actions.empty());

  // The copy is still a session entry, so this also shows that updates win over the entry action
  // while the trigger word is still added to the aliases.
  PluginItem update = entry;
  update.session_updates = {{"page", "2"}};
  r = f.one(update, "now");
  EXPECT_EQ(r.actions, (std::vector<Action>{Action{Action::UpdateSession{{{"page", "2"}}}}}));
  EXPECT_EQ(r.aliases, (std::vector<std::string>{"WT", "weather"}));
  // Session updates turn favourites off by default, and an item that sets allow_favorite itself
  // overrides that.
  EXPECT_FALSE(r.allow_favorite);
  update.allow_favorite = true;
  EXPECT_TRUE(f.one(update, "now").allow_favorite);

  // The item's own command wins over the request's; an unknown one means no command.
  entry.command_id = "nope";
  EXPECT_TRUE(f.one(entry, "now").actions.empty());
}

TEST(PluginResultsTest, ContextActionsAreDeduplicatedAndBounded) {
  Fixture f;
  PluginItem i = item("a");
  // A blank id drops the entry, a repeated id keeps the first one, and a blank title falls back to
  // the id. The id of 100 characters is dropped rather than cut, so five entries leave two.
  i.context_actions = {{"a", "First", "s", std::nullopt},
                       {"  ", "Blank", "", std::nullopt},
                       {"a", "Again", "", std::nullopt},
                       {"b", " \t", "", IconRef{IconRef::Named{"pin"}}},
                       {repeat("é", 100), "Long", "", std::nullopt}};
  SearchResult r = f.one(i);
  std::vector<ContextMenuAction> got;
  // The item has no primary action, so each action here is a context menu entry and get_if does
  // not return null.
  for (const Action& a : r.actions) got.push_back(a.get_if<Action::ContextMenu>()->action);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (ContextMenuAction{"a", "First", "s", std::nullopt, {ContextMenuBehavior::Plugin{"wx", "a"}}}));
  EXPECT_EQ(got[1], (ContextMenuAction{"b", "b", "", IconSpec::named("pin"), {ContextMenuBehavior::Plugin{"wx", "b"}}}));

  i.context_actions.clear();
  for (const std::string& id : words("c", 20)) i.context_actions.push_back({id, id, "", std::nullopt});
  i.actions = {PluginAction{"go", std::nullopt}};
  r = f.one(i);
  // One primary action and the first 16 of 20 context actions make 17. The primary action does not
  // use up the context limit, and the last id kept is c15.
  ASSERT_EQ(r.actions.size(), 17u);
  EXPECT_NE(r.actions.front().get_if<Action::Plugin>(), nullptr);
  EXPECT_EQ(r.actions.back().get_if<Action::ContextMenu>()->action.id, "c15");
}

// A path is judged both by its text and by where its links lead. Leading slashes of either kind,
// drive letters and parent steps that leave the folder are refused on every platform's terms,
// including the backslash form, while a file that does not exist yet is accepted.
TEST(PluginResultsTest, AssetPathsStayInsideThePluginFolder) {
  test::TempDir outside;
  Fixture f;
  const fs::path& dir = f.dir.path();
  f.dir.write("icons/a.png", "png");
  fs::create_directory_symlink(outside.path(), dir / "out");
  // The target is not created, so this link dangles. It must still be refused, because where it
  // points counts even when nothing is there. alias.png shows the opposite case, a link that stays
  // inside the folder.
  fs::create_symlink(outside.path() / "secret.png", dir / "leak.png");
  fs::create_symlink(dir / "icons" / "a.png", dir / "alias.png");
  struct Case {
    std::string path;
    bool accepted;
  };
  const Case cases[] = {
      {"icons/a.png", true},
      {"icons//./a.png", true},
      {"missing/b.png", true},
      {"alias.png", true},
      {"../a.png", false},
      {"icons/../../a.png", false},
      {"icons\\..\\a.png", false},
      {"/etc/passwd", false},
      {"\\icons\\a.png", false},
      {"C:icons", false},
      {"c:/x.png", false},
      {"out/secret.png", false},
      {"leak.png", false},
  };
  // A plugin folder reached through a link of its own is still its own folder.
  fs::create_directory_symlink(dir, outside.path() / "linked");
  // Both sides must be resolved before they are compared, or the link would make the folder look
  // foreign to its own files. The path returned keeps the linked form.
  EXPECT_EQ(resolve_plugin_asset_path(outside.path() / "linked", "icons/a.png"), outside.path() / "linked/icons/a.png");
  for (const Case& c : cases) {
    auto resolved = resolve_plugin_asset_path(dir, c.path);
    EXPECT_EQ(resolved.has_value(), c.accepted) << c.path;
    if (resolved) {
      // The accepted path is the folder joined with the text as given, not the resolved target:
      // alias.png comes back as itself and not as icons/a.png.
      EXPECT_EQ(*resolved, dir / c.path) << c.path;
    }
  }
}

TEST(PluginResultsTest, IconsByKind) {
  Fixture f;
  const fs::path& dir = f.dir.path();
  struct Case {
    IconRef icon;
    std::optional<IconSpec> expected;
  };
  // Resource paths are relative to the plugin folder and may not leave it, while File paths must
  // be absolute. Remote addresses are refused for the ftp scheme and for a user name or password
  // in them. A refused icon is an empty optional, not an error.
  const Case cases[] = {
      {{IconRef::Resource{"img/a.png"}}, IconSpec::resource(Path(dir / "img/a.png"))},
      {{IconRef::Resource{"../a.png"}}, std::nullopt},
      {{IconRef::Resource{"/usr/share/a.png"}}, std::nullopt},
      {{IconRef::File{"/usr/share/a.png"}}, IconSpec::resource(Path("/usr/share/a.png"))},
      {{IconRef::File{"a.png"}}, std::nullopt},
      {{IconRef::System{"/usr/bin/env"}}, IconSpec::system(Path("/usr/bin/env"))},
      {{IconRef::Named{"weather-sun"}}, IconSpec::named("weather-sun")},
      {{IconRef::Remote{"https://example.com/a.png"}}, IconSpec::remote("https://example.com/a.png")},
      {{IconRef::Remote{"ftp://example.com/a.png"}}, std::nullopt},
      {{IconRef::Remote{"https://user:pw@example.com/a.png"}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_plugin_icon(dir, c.icon), c.expected);

  // An item without an icon takes its command's.
  f.manifest.commands[0].icon = IconRef{IconRef::Named{"cmd"}};
  EXPECT_EQ(f.one(item("a"), "now").icon, IconSpec::named("cmd"));
  PluginItem own = item("b");
  // A relative File path is refused, and the result then has no icon at all: the command's icon
  // stands in for a missing icon, not for one that fails to resolve.
  own.icon = IconRef{IconRef::File{"rel.png"}};
  EXPECT_EQ(f.one(own, "now").icon, std::nullopt);
}

// The bias is held to -100..100 before the weight is added. With weight 5 and bias -1000 the sum
// is 5 - 100 = -95, and with -3 and 1000 it is -3 + 100 = 97. At the ends of the 32-bit range the
// sum stays at the limit, where plain signed addition would overflow.
TEST(PluginResultsTest, RankingBiasIsClampedThenAddedWithSaturation) {
  struct Case {
    std::int32_t weight, bias, expected;
  };
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  const Case cases[] = {
      {5, -1000, -95}, {kMax, 100, kMax}, {kMin, -100, kMin}, {0, 42, 42}, {-3, 1000, 97},
  };
  Fixture f;
  for (const Case& c : cases) {
    f.weight = c.weight;
    PluginItem i = item("a");
    i.ranking_bias = c.bias;
    EXPECT_EQ(f.one(i).ranking_bias, c.expected) << c.weight << " " << c.bias;
  }
}

TEST(PluginResultsTest, EmptyQueryItemsAndTheLimit) {
  Fixture f;
  PluginItem hidden = item("e");
  hidden.visible_when = PluginItemVisibility::EmptyQuery;
  // U+3000 is the ideographic space, so a query of only such blanks counts as empty and the hidden
  // item is kept.
  auto results = f.convert({hidden, item("a")}, " \u3000 ");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].visibility, ResultVisibility::EmptyQueryOnly);
  EXPECT_EQ(results[1].visibility, ResultVisibility::Always);

  // A dropped item does not use up the limit.
  results = f.convert({hidden, item("a"), item("b")}, "w", std::nullopt, 2);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].id, "plugin:wx:a");

  // With more items than the limit the first ones are kept in their order, so the last of 128 has
  // the id 127.
  std::vector<PluginItem> many;
  for (int n = 0; n < 300; ++n) many.push_back(item(std::to_string(n)));
  results = f.convert(many, "q", std::nullopt, 128);
  ASSERT_EQ(results.size(), 128u);
  EXPECT_EQ(results.back().id, "plugin:wx:127");
}

PluginDetailBlock block(PluginDetailBlock::Value value) { return PluginDetailBlock{std::move(value)}; }

TEST(PluginResultsTest, DetailBlocksConvert) {
  test::TempDir dir;
  using P = PluginDetailBlock;
  using D = DetailBlock;
  struct Case {
    PluginDetailBlock in;
    std::string language;
    DetailBlock expected;
  };
  // Tones and weather names must match exactly, so "ACCENT" becomes "secondary" and "Rain" becomes
  // "cloud". A refused image or link turns into an Error block in the view's language, whose tag
  // is matched regardless of case, whereas a refused icon just goes missing from its block. Links
  // are checked without their outer blanks but stored with them. Only the standard loading message
  // is translated; a plugin's own text stays as it is.
  const Case cases[] = {
      {block(P::Text{"hi", "ACCENT", true}), "en", D{D::Text{"hi", "secondary", true}}},
      {block(P::Metric{"l", "v", "tertiary"}), "en", D{D::Metric{"l", "v", "tertiary"}}},
      {block(P::Weather{"rain"}), "en", D{D::Weather{"rain"}}},
      {block(P::Weather{"Rain"}), "en", D{D::Weather{"cloud"}}},
      {block(P::Markdown{"*m*", "primary", false}), "en", D{D::Markdown{"*m*", "primary", false}}},
      {block(P::Image{"pics/a.png", "alt"}), "en", D{D::Image{(dir.path() / "pics/a.png").native(), "alt"}}},
      {block(P::Image{"../a.png", "alt"}), "zh-CN", D{D::Error{"预览图片不可用", std::nullopt}}},
      {block(P::Image{"/etc/a.png", "alt"}), "en", D{D::Error{"Preview image unavailable", std::nullopt}}},
      {block(P::Link{"site", " https://example.com/a "}), "en", D{D::Link{"site", " https://example.com/a "}}},
      {block(P::Link{"site", "HTTPS://example.com"}), "en", D{D::Error{"Preview link unsupported", std::nullopt}}},
      {block(P::Link{"site", "https://exa mple.com"}), "en", D{D::Error{"Preview link unsupported", std::nullopt}}},
      {block(P::Link{"site", "https://"}), "ZH-cn", D{D::Error{"不支持此预览链接", std::nullopt}}},
      {block(P::Link{"site", "mailto:a@b.c"}), "en", D{D::Error{"Preview link unsupported", std::nullopt}}},
      {block(P::Loading{std::string(kPluginLoadingMessage)}), "zh-CN", D{D::Loading{"正在加载预览"}}},
      {block(P::Loading{"Fetching"}), "zh-CN", D{D::Loading{"Fetching"}}},
      {block(P::Error{"bad", "retry"}), "en", D{D::Error{"bad", "retry"}}},
      {block(P::Icon{"☀", "accent", IconRef{IconRef::File{"rel"}}}), "en", D{D::Icon{"☀", "accent", std::nullopt}}},
      {block(P::Code{"lua", repeat("x", 70000)}), "en", D{D::Code{"lua", repeat("x", 70000)}}},
      {block(P::Separator{}), "en", D{D::Separator{}}},
  };
  for (const Case& c : cases) {
    PluginDetailView view;
    // Each block is converted in a view of its own, so one refused block cannot affect the next
    // case.
    view.blocks = {c.in};
    DetailView out = convert_plugin_detail_view(dir.path(), view, c.language);
    ASSERT_EQ(out.blocks.size(), 1u);
    EXPECT_EQ(out.blocks[0], c.expected) << kDetailBlockNames[c.expected.value.index()];
  }
}

TEST(PluginResultsTest, DetailViewBoundsWidthAndActions) {
  test::TempDir dir;
  PluginDetailView view;
  view.title = repeat("字", 70000);
  // The three numbers are the preferred, least and greatest width. Here the least is above the
  // greatest, and the least wins: 900 comes out as 640.
  view.width = PluginDetailWidth{900, 640, 320};
  view.scrollable = true;
  for (int n = 0; n < 130; ++n) view.blocks.push_back(block(PluginDetailBlock::Separator{}));
  // The first title is empty and falls back to the id, but a single blank is kept, unlike the
  // title of a context action.
  for (int n = 0; n < 40; ++n) view.actions.push_back({"id" + std::to_string(n), n == 0 ? "" : " ", std::nullopt});
  PluginDetailBlock::Table table;
  table.columns = words("c", 100);
  table.rows.assign(300, words("v", 100));
  table.rows[0][0] = repeat("é", 70000);
  // This replaces the first separator, so there are still 130 blocks to be cut to 128 and the
  // table is among those kept.
  view.blocks[0] = block(table);

  DetailView out = convert_plugin_detail_view(dir.path(), view, "en");
  EXPECT_EQ(engine::count_chars(out.title), 65536u);
  EXPECT_EQ(out.preferred_width, 640);
  EXPECT_TRUE(out.scrollable);
  EXPECT_EQ(out.blocks.size(), 128u);
  ASSERT_EQ(out.actions.size(), 32u);
  EXPECT_EQ(out.actions[0], (DetailAction{"id0", "id0", std::nullopt}));
  EXPECT_EQ(out.actions[1].title, " ");
  const auto* t = out.blocks[0].get_if<DetailBlock::Table>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->columns.size(), 64u);
  // The count must hold before rows[255] is read below, so this check ends the test on failure.
  // Rows are cut to 64 cells just as the columns are, and each cell has the same character bound
  // as the title.
  ASSERT_EQ(t->rows.size(), 256u);
  EXPECT_EQ(t->rows[255].size(), 64u);
  EXPECT_EQ(engine::count_chars(t->rows[0][0]), 65536u);

  struct Width {
    std::int32_t preferred, min, max, expected;
  };
  for (const Width& w : {Width{500, 320, 640, 500}, Width{100, 320, 640, 320}, Width{900, 640, 320, 640},
                         Width{0, 700, 700, 700}}) {
    PluginDetailView v;
    v.width = PluginDetailWidth{w.preferred, w.min, w.max};
    EXPECT_EQ(convert_plugin_detail_view(dir.path(), v, "en").preferred_width, w.expected) << w.preferred;
  }
  EXPECT_EQ(convert_plugin_detail_view(dir.path(), PluginDetailView{}, "en").preferred_width, std::nullopt);
}

TEST(PluginResultsTest, ItemDetailIsConvertedAgainstThePluginFolder) {
  Fixture f;
  PluginItem i = item("a");
  PluginDetailView view;
  view.title = "Now";
  // The file is not created, which is enough here because a missing file inside the folder still
  // resolves. The expected path shows that the folder came from the item's source.
  view.blocks = {block(PluginDetailBlock::Image{"a.png", ""})};
  i.detail = view;
  SearchResult r = f.one(i);
  ASSERT_TRUE(r.detail.has_value());
  EXPECT_EQ(r.detail->title, "Now");
  EXPECT_EQ(r.detail->blocks[0], (DetailBlock{DetailBlock::Image{(f.dir.path() / "a.png").native(), ""}}));
}

}  // namespace
}  // namespace vemra::plugin
