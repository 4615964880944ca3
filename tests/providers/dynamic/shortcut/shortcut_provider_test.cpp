/*
 * Checks how a typed query becomes result rows, sessions and remembered searches for built-in and
 * configured shortcuts. The provider tests mostly build a fresh provider through provider_with,
 * whose console gives fixed texts, so launch arguments can be compared with literals. A root query
 * goes to search. A query that starts with a prefix also goes to match_search_engine, and the
 * session it returns is then handed to search_engine, history_results, engine_entry or
 * empty_state_row. The last tests call the free helpers for row ids, modes and shell quoting
 * directly.
 */
#include "providers/dynamic/shortcut/shortcut_provider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/engine/usage_records.h"

namespace vemra::dynamic {
namespace {

// A console whose command line is the PowerShell form, so the texts are fixed and readable.
CommandConsole test_console() {
  // Path and display name differ, so a test can tell the launch target ("/usr/bin/xterm") from the
  // name put into the location text ("xterm").
  return CommandConsole{[] { return platform::ConsoleProgram{"/usr/bin/xterm", "xterm"}; },
                        [](std::string_view command) { return platform::powershell_command_arguments(command); },
                        nullptr};
}

// Description, mode and placeholder are not parameters and keep their defaults; a test that needs
// one sets it on the returned struct before building the provider.
ShortcutConfig shortcut(std::string name, std::string prefix, std::string type, std::string url_template = "",
                        std::string target = "", std::string arguments = "") {
  ShortcutConfig s;
  s.name = std::move(name);
  s.prefix = std::move(prefix);
  s.type = std::move(type);
  s.url_template = std::move(url_template);
  s.target = std::move(target);
  s.arguments = std::move(arguments);
  return s;
}

// The blank belongs to the prefix: "g cats" addresses this shortcut, "g" alone does not. The row
// id drops it again and is "shortcut:g".
ShortcutConfig google() {
  return shortcut("Search with Google", "g ", "url", "https://www.google.com/search?q={query}");
}

// Default keywords give two built-in rows, command (">") and web ("w"), placed before the
// configured ones. A list with one shortcut therefore makes three rows, and an empty list still
// makes two.
std::unique_ptr<ShortcutsProvider> provider_with(std::vector<ShortcutConfig> shortcuts,
                                                 std::string language = "en") {
  auto p = std::make_unique<ShortcutsProvider>(test_console(), std::move(language));
  p->set_shortcuts(shortcuts, ShortcutKeywords{});
  return p;
}

// Gives a copy, so the result stays valid when the rows are a temporary, as in
// row_with_id(p->search(...), id). The first match wins, which is why a test with repeated ids
// picks its rows by index instead.
std::optional<SearchResult> row_with_id(const std::vector<SearchResult>& rows, std::string_view id) {
  for (const auto& r : rows) {
    if (r.id == id) return r;
  }
  return std::nullopt;
}

// The pointer leads into the given row and is valid only while that row lives. Null means that the
// row has no action, several actions, or one that is no launch.
const LaunchEntry* launch_of(const SearchResult& row) {
  if (row.actions.size() != 1) return nullptr;
  const auto* launch = row.actions[0].get_if<Action::Launch>();
  return launch != nullptr ? &launch->entry : nullptr;
}

TEST(ShortcutsProvider, CommandRowRunsTheTypedCommand) {
  auto p = provider_with({google()});
  const auto rows = p->search("> dir");
  // Command, web and the configured search: shortcuts that the query does not address still give a
  // row.
  ASSERT_EQ(rows.size(), 3u);

  SearchResult expected;
  // The prefix "> " loses its trailing blank and is form-encoded; ">" is byte 3E, hence "%3E".
  expected.id = "shortcut:%3E";
  expected.identity = "shortcut:%3E";
  expected.title = "Execute Command \"dir\"";
  // An addressed row carries two aliases, which are equal here. The unaddressed row further down
  // has just one, the prefix put before the whole query.
  expected.aliases = {"> dir", "> dir"};
  expected.location = "Run a command using your default shell (xterm)";
  expected.launch_target = Path("/usr/bin/xterm");
  expected.launch_arguments = "-NoLogo -NoExit -Command \"dir\"";
  expected.source = AppSourceKind::Shortcut;
  expected.sources = {AppSource(AppSourceKind::Shortcut)};
  LaunchEntry entry;
  entry.source = AppSourceKind::Shortcut;
  entry.target = Path("/usr/bin/xterm");
  entry.arguments = "-NoLogo -NoExit -Command \"dir\"";
  expected.actions = {Action{Action::Launch{entry}}};
  expected.icon = IconSpec::named("console-line");
  expected.ranking_bias = 0;
  expected.allow_favorite = true;
  expected.visibility = ResultVisibility::Always;
  expected.category = ResultCategory::Command;
  EXPECT_EQ(rows[0], expected);

  // Not addressed: the same row far down.
  const auto plain = p->search("dir");
  EXPECT_EQ(plain[0].title, "Execute Command \"dir\"");
  EXPECT_EQ(plain[0].ranking_bias, -1000);
  EXPECT_EQ(plain[0].aliases, std::vector<std::string>{"> dir"});

  // Quotes inside the command reach the shell escaped.
  EXPECT_EQ(p->search("> echo \"hi\"")[0].launch_arguments, "-NoLogo -NoExit -Command \"echo \\\"hi\\\"\"");
}

// The web row appears for each of these queries; what changes is its rank and how the argument is
// written. Bias 0 needs either the prefix "w " or a query that is a web address as a whole,
// otherwise it is -1000.
TEST(ShortcutsProvider, WebRowRecognisesAddressesAndOpensTheArgument) {
  struct Case {
    const char* query;
    const char* title;
    const char* target;
    std::int32_t bias;
    const char* icon;
  };
  const Case cases[] = {
      {"example.com", "Open website \"https://example.com/\"", "https://example.com/", 0, "https://example.com/"},
      {"hello", "Open website \"hello\"", "https://hello", -1000, "https://example.com/"},
      {"w hello world", "Open website \"https://hello world\"", "https://hello world", 0, "https://hello world"},
      {"w Example.org/A", "Open website \"https://example.org/A\"", "https://example.org/A", 0,
       "https://example.org/A"},
      {"mail me@example.com", "Open website \"mail me@example.com\"", "https://mail me@example.com", -1000,
       "https://example.com/"},
  };
  auto p = provider_with({});
  for (const auto& c : cases) {
    const auto rows = p->search(c.query);
    const auto web = row_with_id(rows, "shortcut:w");
    ASSERT_TRUE(web.has_value()) << c.query;
    EXPECT_EQ(web->title, c.title) << c.query;
    // The target is held twice, in the row and in the entry of its launch action, and both must
    // agree.
    EXPECT_EQ(web->launch_target, Path(c.target)) << c.query;
    // Stops the test here on null, because the next line reads through the pointer.
    ASSERT_NE(launch_of(*web), nullptr) << c.query;
    EXPECT_EQ(launch_of(*web)->target, Path(c.target)) << c.query;
    EXPECT_EQ(web->ranking_bias, c.bias) << c.query;
    EXPECT_EQ(web->icon, IconSpec::default_open(Path(c.icon))) << c.query;
    EXPECT_EQ(web->location, "Visit the internet with your default browser");
  }
}

// With nothing typed, a row does not launch: its action enters the session of its shortcut. These
// rows are visible for the empty query only.
TEST(ShortcutsProvider, EmptyQueryOffersEveryShortcutAsASessionEntry) {
  auto p = provider_with({google(), shortcut("Broken", "b ", "ftp")});
  const auto rows = p->search("");
  ASSERT_EQ(rows.size(), 3u);  // the shortcut of an unknown type gives no row
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Execute Command", "> "}, {"Open website", "w "}, {"Search with Google", "g "}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].title, expected[i].first);
    // The action carries the full prefix with its blank, since a prefix without it would not start
    // a session.
    EXPECT_EQ(rows[i].actions, std::vector<Action>{Action{Action::EnterSearchEngine{expected[i].second}}});
    EXPECT_EQ(rows[i].ranking_bias, -1000);
    EXPECT_EQ(rows[i].visibility, ResultVisibility::EmptyQueryOnly);
  }
  EXPECT_EQ(rows[2].id, "shortcut:g");
  // A shortcut without a description gets this general text as its location.
  EXPECT_EQ(rows[2].location, "Custom shortcut");
}

// The argument "c++ & c#" becomes "c%2B%2B+%26+c%23": a blank turns into "+", so a typed "+" has
// to become "%2B" to stay distinct, and a raw "&" or "#" would end the query value early. Title
// and aliases keep the text as typed.
TEST(ShortcutsProvider, UrlTemplateGetsTheFormEncodedArgument) {
  auto p = provider_with({google()});
  const auto row = row_with_id(p->search("g c++ & c#"), "shortcut:g");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->launch_target, Path("https://www.google.com/search?q=c%2B%2B+%26+c%23"));
  EXPECT_EQ(row->title, "Search with Google \"c++ & c#\"");
  EXPECT_EQ(row->aliases, (std::vector<std::string>{"g c++ & c#", "g c++ & c#"}));
  EXPECT_EQ(row->icon, IconSpec::system(Path("https://www.google.com/search?q=c%2B%2B+%26+c%23")));
  EXPECT_EQ(row->ranking_bias, 0);
}

// "G" does not match the prefix "g ", so nothing is cut off: the whole text "G cats" is the
// argument, the row ranks at -1000 and no session starts.
TEST(ShortcutsProvider, PrefixComparisonIsExact) {
  auto p = provider_with({google()});
  const auto row = row_with_id(p->search("G cats"), "shortcut:g");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->ranking_bias, -1000);
  EXPECT_EQ(row->launch_target, Path("https://www.google.com/search?q=G+cats"));
  EXPECT_FALSE(p->match_search_engine("G cats").has_value());
}

// "g " addresses the shortcut with an empty argument. The row stays on top with bias 0 but has
// nothing to run, and its title has no quoted part.
TEST(ShortcutsProvider, PrefixAloneGivesTheNameAndNoAction) {
  auto p = provider_with({google()});
  const auto row = row_with_id(p->search("g "), "shortcut:g");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->title, "Search with Google");
  EXPECT_TRUE(row->actions.empty());
  EXPECT_EQ(row->ranking_bias, 0);
  EXPECT_EQ(row->visibility, ResultVisibility::Always);
}

// The kind is decided by comparing the prefix with the keywords, ignoring surrounding blanks and,
// for "W ", letter case. Only then does the configured type count. The query must still match the
// prefix exactly as configured.
TEST(ShortcutsProvider, KeywordPrefixesDecideTheKind) {
  // Its prefix is the command keyword: a command row, whatever its type.
  auto as_command = shortcut("Shell", ">  ", "url", "https://ignored/{query}");
  // Its prefix is the web keyword: the web row under its own name; the template is not used.
  auto as_web = shortcut("Browse", "W ", "application", "https://ignored/{query}", "/usr/bin/true");
  auto p = provider_with({as_command, as_web});
  const auto rows = p->search(">  ls -la");
  // Built-in command, built-in web, "Shell", "Browse". "Shell" has the same id as the built-in
  // command row, so the rows are taken by position. Its prefix has two blanks, which leaves "ls
  // -la" as the argument.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2].id, "shortcut:%3E");
  EXPECT_EQ(rows[2].title, "Shell \"ls -la\"");
  EXPECT_EQ(rows[2].launch_arguments, "-NoLogo -NoExit -Command \"ls -la\"");
  EXPECT_EQ(rows[2].icon, IconSpec::named("console-line"));

  const auto web = p->search("W example.com");
  EXPECT_EQ(web[3].title, "Browse \"https://example.com/\"");
  // Neither the template nor the configured target "/usr/bin/true" shows up here.
  EXPECT_EQ(web[3].launch_target, Path("https://example.com/"));
  EXPECT_EQ(web[3].location, "Visit the internet with your default browser");
}

// Target and arguments are trimmed, joined with one blank, and each {query} is replaced by the
// quoted argument. "man {query}" and " {query} " with "ls" give "man 'ls' 'ls'".
TEST(ShortcutsProvider, CommandShortcutPassesTheArgumentAsOneQuotedWord) {
  auto p = provider_with({shortcut("Manual", "man ", "command", "", "man {query}", " {query} ")});
  struct Case {
    const char* query;
    const char* command;
  };
  // Within single quotes a POSIX shell expands nothing, so ";" and "$(id)" stay part of the one
  // word. A quote in the argument is written as '\'': close, escaped quote, open again.
  const Case cases[] = {
      {"man ls", "man 'ls' 'ls'"},
      {"man ls; rm -rf ~", "man 'ls; rm -rf ~' 'ls; rm -rf ~'"},
      {"man it's $(id)", "man 'it'\\''s $(id)' 'it'\\''s $(id)'"},
  };
  for (const auto& c : cases) {
    const auto row = row_with_id(p->search(c.query), "shortcut:man");
    ASSERT_TRUE(row.has_value()) << c.query;
    // The expected text comes from the same function as the console's, so this compares the
    // command built by the provider and not the console's own quoting.
    EXPECT_EQ(row->launch_arguments, platform::powershell_command_arguments(c.command)) << c.query;
    EXPECT_EQ(row->launch_target, Path("/usr/bin/xterm"));
  }
  // Without arguments the command is the target alone.
  auto q = provider_with({shortcut("Top", "top ", "command", "", "  htop  ", "  ")});
  // "htop" has no {query}, so the typed "x" is dropped; the blank arguments leave no trailing
  // blank behind.
  EXPECT_EQ(row_with_id(q->search("top x"), "shortcut:top")->launch_arguments,
            platform::powershell_command_arguments("htop"));
}

// For an application the argument goes unquoted into target, arguments and description. "cats"
// gives "/usr/bin/cats-find" and "--name=cats", and the icon follows the filled target.
TEST(ShortcutsProvider, ApplicationShortcutFillsTargetAndArguments) {
  auto app = shortcut("Find", "f ", "application", "", "/usr/bin/{query}-find", "--name={query}");
  app.description = "Find {query} in files";
  auto p = provider_with({app});
  const auto row = row_with_id(p->search("f cats"), "shortcut:f");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->launch_target, Path("/usr/bin/cats-find"));
  EXPECT_EQ(row->launch_arguments, "--name=cats");
  EXPECT_EQ(row->location, "Find cats in files");
  EXPECT_EQ(row->icon, IconSpec::system(Path("/usr/bin/cats-find")));
  ASSERT_NE(launch_of(*row), nullptr);
  EXPECT_EQ(launch_of(*row)->arguments, "--name=cats");
}

// A session starts when the query begins with a prefix, blank included. A shortcut without a
// placeholder of its own shows its name instead.
TEST(ShortcutsProvider, RecognisesSessionsByPrefix) {
  auto searchy = shortcut("Docs", "d ", "url", "https://docs/{query}");
  // Blanks and capitals in the mode text are deliberate: " Search " and "PANEL" must both be
  // understood.
  searchy.mode = " Search ";
  auto panel = shortcut("Panel", "p ", "url", "https://p/{query}");
  panel.mode = "PANEL";
  panel.placeholder = "Type here";
  auto p = provider_with({google(), searchy, panel});
  struct Case {
    const char* query;
    SearchEngineSession session;
  };
  // Blanks before the prefix are skipped, and so are extra ones after it: "w  x.org" leaves
  // "x.org". The trailing blank in "cats " is kept. "p " already opens a session with an empty
  // query.
  const Case cases[] = {
      {"  > dir", {"shortcut:%3E", "Execute Command", "Enter a command", "> ", "dir", SessionMode::Execute, {}}},
      {"w  x.org", {"shortcut:w", "Open website", "Enter a URL or search term", "w ", "x.org", SessionMode::Execute, {}}},
      {"g cats ", {"shortcut:g", "Search with Google", "Search with Google", "g ", "cats ", SessionMode::Execute, {}}},
      {"d x", {"shortcut:d", "Docs", "Docs", "d ", "x", SessionMode::Search, {}}},
      {"p ", {"shortcut:p", "Panel", "Type here", "p ", "", SessionMode::Panel, {}}},
  };
  for (const auto& c : cases) {
    const auto session = p->match_search_engine(c.query);
    ASSERT_TRUE(session.has_value()) << c.query;
    EXPECT_EQ(*session, c.session) << c.query;
    EXPECT_TRUE(p->owns_search_engine(*session));
  }
  // A prefix lacking its blank, or standing in the middle of the text, opens nothing.
  for (const char* query : {">", "g", "x > y", "", "dir"}) EXPECT_FALSE(p->match_search_engine(query)) << query;

  // An execute session does not wait after typing; search and panel sessions wait 30 ms.
  EXPECT_EQ(p->debounce(cases[0].session), std::chrono::milliseconds(0));
  EXPECT_EQ(p->debounce(cases[3].session), std::chrono::milliseconds(30));
  EXPECT_EQ(p->debounce(cases[4].session), std::chrono::milliseconds(30));
  // The id "shortcut" lacks the colon and the prefix part of a row id, and "windows" belongs to
  // another provider.
  EXPECT_FALSE(p->owns_search_engine(SearchEngineSession{"shortcut", "", "", "", "", SessionMode::Execute, {}}));
  EXPECT_FALSE(p->owns_search_engine(SearchEngineSession{"windows", "", "", "< ", "", SessionMode::Search, {}}));
}

// Within a session the row id depends on the text as well, so different searches can be told
// apart. The text is trimmed first: "dir" and " dir " must give one and the same id.
TEST(ShortcutsProvider, SessionRowsCarryAnIdPerQuery) {
  auto p = provider_with({google()});
  const auto session = *p->match_search_engine("> dir");
  const std::string history_id = engine::history_entry_id("shortcut:%3E", "dir");
  // Takes what follows the last colon of the history id, so a live row and the history entry for
  // the same text end in the same part.
  const std::string id = "shortcut:%3E:active:" + history_id.substr(history_id.rfind(':') + 1);
  for (const char* text : {"dir", " dir "}) {
    const auto rows = p->search_engine(engine::QueryContext(text, session));
    ASSERT_EQ(rows.size(), 1u) << text;
    EXPECT_EQ(rows[0].id, id) << text;
    EXPECT_EQ(rows[0].identity, id) << text;
    EXPECT_EQ(rows[0].title, "Execute Command \"dir\"") << text;
    EXPECT_EQ(rows[0].ranking_bias, 0) << text;
  }
  // Blank text gives no live row at all, unlike the root search, where the prefix alone still
  // gives one.
  EXPECT_TRUE(p->search_engine(engine::QueryContext("  ", session)).empty());
  // A text that already starts with the prefix is not prefixed again.
  const auto prefixed = p->search_engine(engine::QueryContext("> dir", session));
  ASSERT_EQ(prefixed.size(), 1u);
  EXPECT_EQ(prefixed[0].title, "Execute Command \"dir\"");
}

// A remembered search is rebuilt from its text through the current shortcut, so title and target
// are fresh, while id and identity are taken over from the record. The order of the history is
// kept.
TEST(ShortcutsProvider, RemembersSearchesThatStillGiveTheSessionRow) {
  auto p = provider_with({google()});
  const auto session = *p->match_search_engine("g ");
  const std::vector<EngineSearchRecord> history = {{"cats", "shortcut:g:active:1"}, {"dogs", "shortcut:g:active:2"}};
  const auto rows = p->history_results(session, history);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "shortcut:g:active:1");
  EXPECT_EQ(rows[0].identity, "shortcut:g:active:1");
  EXPECT_EQ(rows[0].title, "Search with Google \"cats\"");
  EXPECT_EQ(rows[0].visibility, ResultVisibility::Always);
  EXPECT_EQ(rows[1].launch_target, Path("https://www.google.com/search?q=dogs"));

  // A blank session query lists the remembered searches after the (empty) live rows.
  EXPECT_EQ(p->search_engine_with_history(engine::QueryContext("", session), history).size(), 2u);
  // As soon as something is typed, the history is left out and the live row remains alone.
  EXPECT_EQ(p->search_engine_with_history(engine::QueryContext("x", session), history).size(), 1u);

  // No shortcut has the prefix "zz ", so the remembered texts cannot be turned into rows and are
  // dropped.
  SearchEngineSession gone = session;
  gone.id = "shortcut:zz";
  gone.prefix = "zz ";
  EXPECT_TRUE(p->history_results(gone, history).empty());
}

TEST(ShortcutsProvider, EntryAndEmptyStateRowsOfASession) {
  auto described = google();
  described.description = "Google for {query}";
  auto p = provider_with({described});
  // Maps a row id back to the prefix of its session, for built-in and configured shortcuts alike;
  // an id that no shortcut has gives nothing.
  EXPECT_EQ(p->entry_engine_prefix("shortcut:%3E"), "> ");
  EXPECT_EQ(p->entry_engine_prefix("shortcut:w"), "w ");
  EXPECT_EQ(p->entry_engine_prefix("shortcut:g"), "g ");
  EXPECT_FALSE(p->entry_engine_prefix("shortcut:x").has_value());

  const auto session = *p->match_search_engine("g ");
  // The entry of a session is the row of the prefix alone: the name as title and no action.
  const auto entry = p->engine_entry(session);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->title, "Search with Google");
  EXPECT_TRUE(entry->actions.empty());

  // The empty-state row is filled with an empty argument, so "Google for {query}" ends in a blank
  // and the icon address ends in "q=". Launch target and actions keep their defaults, as there is
  // nothing to run yet.
  SearchResult expected;
  expected.id = "shortcut:g:empty-state";
  expected.identity = expected.id;
  expected.title = "Search with Google";
  expected.location = "Google for ";
  expected.description = "Google for ";
  expected.icon = IconSpec::system(Path("https://www.google.com/search?q="));
  expected.source = AppSourceKind::Shortcut;
  expected.sources = {AppSource(AppSourceKind::Shortcut)};
  expected.allow_favorite = true;
  expected.visibility = ResultVisibility::Always;
  expected.category = ResultCategory::Other;
  EXPECT_EQ(p->empty_state_row(session, ""), expected);
  EXPECT_FALSE(p->empty_state_row(SearchEngineSession{"windows", "", "", "< ", "", SessionMode::Search, {}}, ""));
}

// New keywords take the place of the old ones, so "> ls" no longer opens a session. " $ " is
// trimmed and then used with one blank, which makes "$ ls" address the command row. The new
// language applies to the built-in titles and placeholders from the next call on.
TEST(ShortcutsProvider, KeywordsAndLanguageAreReplacedWhole) {
  auto p = provider_with({});
  ShortcutKeywords keywords;
  keywords.command = " $ ";
  keywords.web_search = "go";
  p->set_shortcuts({}, keywords);
  p->set_language("zh-CN");
  const auto rows = p->search("$ ls");
  EXPECT_EQ(rows[0].id, "shortcut:%24");
  EXPECT_EQ(rows[0].title, "执行命令 \"ls\"");
  EXPECT_EQ(rows[0].ranking_bias, 0);
  EXPECT_EQ(rows[1].id, "shortcut:go");
  // The web row is not addressed here, so its argument is the whole query with the "$ " still in
  // it.
  EXPECT_EQ(rows[1].title, "打开网站 \"$ ls\"");
  EXPECT_EQ(p->match_search_engine("go x")->placeholder, "输入网址或搜索词");
  EXPECT_FALSE(p->match_search_engine("> ls").has_value());
}

// Only the history limit differs from the default settings, and a session gets the same settings
// as the root, even a default-constructed one.
TEST(ShortcutsProvider, RootSettingsKeepTenRememberedSearches) {
  auto p = provider_with({});
  SearchEngineSettings expected;
  expected.history_limit = 10;
  EXPECT_EQ(p->root_settings(), expected);
  EXPECT_EQ(p->engine_settings(SearchEngineSession{}), expected);
}

// A command row needs a console to run in. Without one, both the built-in command row and the
// configured "Manual" are left out, and the web row moves up to the front.
TEST(ShortcutsProvider, WithoutAConsoleOnlyWebAndApplicationRowsRemain) {
  ShortcutsProvider p(CommandConsole{}, "en");
  p.set_shortcuts({google(), shortcut("Manual", "man ", "command", "", "man {query}")}, ShortcutKeywords{});
  const auto rows = p.search("> ls");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "shortcut:w");
  EXPECT_EQ(rows[1].id, "shortcut:g");
}

// Trailing blanks and tabs are dropped before encoding, while a blank inside the prefix stays and
// becomes "+".
TEST(ShortcutRowId, EncodesThePrefixWithoutTrailingBlanks) {
  EXPECT_EQ(shortcut_row_id("> "), "shortcut:%3E");
  EXPECT_EQ(shortcut_row_id("w "), "shortcut:w");
  EXPECT_EQ(shortcut_row_id("c++\t "), "shortcut:c%2B%2B");
  EXPECT_EQ(shortcut_row_id("a b "), "shortcut:a+b");
}

// A text that names no mode falls back to Execute instead of failing, so a mistyped setting still
// leaves a usable shortcut.
TEST(ParseCommandMode, DefaultsToExecute) {
  EXPECT_EQ(parse_command_mode(" search "), SessionMode::Search);
  EXPECT_EQ(parse_command_mode("Panel"), SessionMode::Panel);
  EXPECT_EQ(parse_command_mode("execute"), SessionMode::Execute);
  EXPECT_EQ(parse_command_mode("other"), SessionMode::Execute);
}

// Empty text must give '' and not nothing, or the word would vanish from the command and later
// words would move up.
TEST(PosixShellQuote, MakesOneWord) {
  EXPECT_EQ(posix_shell_quote(""), "''");
  EXPECT_EQ(posix_shell_quote("a b"), "'a b'");
  EXPECT_EQ(posix_shell_quote("it's"), "'it'\\''s'");
}

}  // namespace
}  // namespace vemra::dynamic
