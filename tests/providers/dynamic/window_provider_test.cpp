/*
 * Checks how open windows become rows that switch to them, and how the "< " session, its entry row
 * and its empty state behave. provider_over feeds made-up window facts through the desktop's own
 * filter, so most tests cover filter and provider together. Tests hold the provider by its base
 * interface, take a session from match_search_engine and hand it back to the other methods. One
 * test converts a snapshot directly.
 */
#include "providers/dynamic/window_provider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vemra::dynamic {
namespace {

// The filter gets this as the program's own process id; windows with it must not be listed.
constexpr std::uint32_t kOwnPid = 77;
// An absolute program image as the system names one.
#ifdef _WIN32
constexpr const char* kImage = "C:\\Program Files\\Terminal\\xterm.exe";
constexpr const char* kImageName = "xterm.exe";
#else
constexpr const char* kImage = "/usr/bin/xterm";
constexpr const char* kImageName = "xterm";
#endif

// Without the last argument the image is kImage; std::nullopt stands for a process whose image
// could not be read.
platform::WindowFacts facts(std::uint64_t id, std::uint32_t pid, std::string title,
                            std::optional<std::string> exe = kImage) {
  platform::WindowFacts f;
  f.window = id;
  f.process_id = pid;
  f.title = std::move(title);
  f.exe_path = std::move(exe);
  return f;
}

// The provider over the desktop's own filter, fed with what a window manager reported.
std::unique_ptr<engine::SessionProvider> provider_over(std::vector<platform::WindowFacts> windows,
                                                      std::string language = "en") {
  // The inner function holds its own copy of the windows, so it can be called for as long as the
  // provider lives. The filter runs anew on each of its calls.
  return std::make_unique<OpenWindowsProvider>(
      [windows] { return platform::collect_open_windows(windows, kOwnPid); }, std::move(language));
}

// The texts are the English ones. Other tests change a copy of this row instead of writing it out
// again.
SearchResult expected_entry() {
  SearchResult row;
  row.id = "windows:entry";
  row.identity = "windows:entry";
  row.title = "Open windows";
  row.aliases = {"<"};
  row.location = "Search and switch between open windows";
  row.source = AppSource::custom("Windows");
  row.sources = {AppSource::custom("Windows")};
  row.actions = {Action{Action::EnterSearchEngine{"< "}}};
  row.icon = IconSpec::named("window");
  row.allow_favorite = false;
  row.visibility = ResultVisibility::EmptyQueryOnly;
  row.category = ResultCategory::Other;
  return row;
}

TEST(OpenWindowsProvider, SessionStartsWithAngleBracketAndBlank) {
  struct Case {
    const char* query;
    const char* argument;  // nullptr: no session
  };
  // "<" needs the blank to open a session. Blanks before it are skipped, including the ideographic
  // space (bytes E3 80 80). Just one blank belongs to the prefix, so "<  word" leaves " word".
  const Case cases[] = {
      {"<", nullptr},        {"<x", nullptr},      {"a < b", nullptr}, {"", nullptr},
      {"< ", ""},            {"<  word", " word"}, {"   < abc ", "abc "}, {"\xe3\x80\x80< x", "x"},
  };
  auto provider = provider_over({});
  for (const auto& c : cases) {
    const auto session = provider->match_search_engine(c.query);
    if (c.argument == nullptr) {
      EXPECT_FALSE(session.has_value()) << c.query;
      continue;
    }
    ASSERT_TRUE(session.has_value()) << c.query;
    EXPECT_EQ(*session, (SearchEngineSession{"windows", "Open windows", "Search open windows", "< ", c.argument,
                                             SessionMode::Search, {}}))
        << c.query;
    EXPECT_TRUE(provider->owns_search_engine(*session));
  }
}

// A root query of blanks counts as empty: the open window is not listed, only the way into the
// session.
TEST(OpenWindowsProvider, EmptyRootQueryGivesTheEntryRowAlone) {
  auto provider = provider_over({facts(1, 10, "Terminal")});
  for (const char* query : {"", "   "}) {
    const auto rows = provider->search(query);
    ASSERT_EQ(rows.size(), 1u) << '"' << query << '"';
    EXPECT_EQ(rows[0], expected_entry());
  }
  EXPECT_EQ(provider->entry_engine_prefix("windows:entry"), "< ");
  EXPECT_FALSE(provider->entry_engine_prefix("windows:empty").has_value());
  const auto session = *provider->match_search_engine("< ");
  EXPECT_EQ(provider->engine_entry(session), expected_entry());
}

// Of the five windows only the first and the fourth give rows; own process, blank title and
// process id 0 are left out.
TEST(OpenWindowsProvider, ListsEveryEligibleWindowInEnumerationOrder) {
  auto provider = provider_over({
      facts(0x3a00007, 4242, "Terminal - ~/src"),
      facts(5, kOwnPid, "Vemra"),                    // this program's own window
      facts(6, 4242, "   "),                         // blank title: enumerated, no row
      facts(7, 99, "Mail", std::nullopt),            // image not readable
      facts(8, 0, "No process"),
  });
  // "term" does not narrow the list, as the "Mail" row shows: the provider returns all eligible
  // windows whatever the query.
  const auto rows = provider->search("term");
  ASSERT_EQ(rows.size(), 2u);

  SearchResult first;
  // The id joins window and process id in decimal: 0x3a00007 is 60817415. The switch action
  // carries the same two numbers.
  first.id = "window:60817415:4242";
  first.identity = first.id;
  first.title = "Terminal - ~/src";
  first.aliases = {kImageName};
  first.location = kImageName;
  first.source = AppSource::custom("Windows");
  first.sources = {AppSource::custom("Windows")};
  first.actions = {Action{Action::SwitchWindow{0x3a00007, 4242}}};
  first.icon = IconSpec::system(Path(kImage));
  first.allow_favorite = false;
  first.visibility = ResultVisibility::Always;
  first.category = ResultCategory::Window;
  EXPECT_EQ(rows[0], first);

  EXPECT_EQ(rows[1].id, "window:7:99");
  // An unreadable image leaves one empty alias, not an empty list, and the icon falls back to the
  // named one.
  EXPECT_EQ(rows[1].aliases, std::vector<std::string>{""});
  EXPECT_EQ(rows[1].location, "");
  EXPECT_EQ(rows[1].icon, IconSpec::named("window"));
}

TEST(OpenWindowsProvider, AWindowWithAnIconOfItsOwnShowsThatOne) {
  struct Case {
    std::optional<std::string> icon_source;
    std::optional<std::string> exe;
    IconSpec icon;
  };
  // The window's own icon goes first, then the program image, then the named icon. The second case
  // shows that the first choice does not need an image.
  const Case cases[] = {
      {"x11-window:60817415:4242", "/usr/bin/xterm", IconSpec::system(Path("x11-window:60817415:4242"))},
      {"x11-window:60817415:4242", std::nullopt, IconSpec::system(Path("x11-window:60817415:4242"))},
      {std::nullopt, "/usr/bin/xterm", IconSpec::system(Path("/usr/bin/xterm"))},
      {std::nullopt, std::nullopt, IconSpec::named("window")},
  };
  for (const Case& c : cases) {
    OpenWindowSnapshot snapshot;
    snapshot.title = "Terminal";
    snapshot.window = 0x3a00007;
    snapshot.process_id = 4242;
    snapshot.exe_path = c.exe;
    snapshot.icon_source = c.icon_source;
    EXPECT_EQ(window_snapshot_to_result(snapshot)->icon, c.icon) << c.icon_source.value_or("-");
  }
}

// Typed text does not reduce the rows inside the session either, and the variant with history
// gives the same count for an empty history.
TEST(OpenWindowsProvider, SessionListsAllWindowsWhateverIsTyped) {
  auto provider = provider_over({facts(1, 10, "Alpha"), facts(2, 11, "Beta")});
  const auto session = *provider->match_search_engine("< zzz");
  for (const char* text : {"", "zzz", "Alpha"}) {
    EXPECT_EQ(provider->search_engine(engine::QueryContext(text, session)).size(), 2u) << text;
    EXPECT_EQ(provider->search_engine_with_history(engine::QueryContext(text, session), {}).size(), 2u) << text;
  }
  SearchEngineSession other = session;
  // Id and prefix must both fit: with "<" lacking its blank the session is not owned, and it gets
  // neither rows nor an empty state.
  other.prefix = "<";
  EXPECT_FALSE(provider->owns_search_engine(other));
  EXPECT_TRUE(provider->search_engine(engine::QueryContext("", other)).empty());
  EXPECT_FALSE(provider->empty_state_row(other, "").has_value());
}

TEST(OpenWindowsProvider, EmptyStateSaysWhetherAnythingWasTyped) {
  auto provider = provider_over({}, "en");
  const auto session = *provider->match_search_engine("< ");
  EXPECT_TRUE(provider->search_engine(engine::QueryContext("", session)).empty());

  // Starts from the entry row because aliases, location and icon are shared; the action goes, as
  // there is no window to switch to.
  SearchResult expected = expected_entry();
  expected.id = "windows:empty";
  expected.identity = "windows:empty";
  expected.title = "No open windows";
  expected.description = "Open windows will appear here";
  expected.actions.clear();
  expected.visibility = ResultVisibility::Always;
  // A single blank counts as nothing typed, so the text speaks of no windows rather than no match.
  EXPECT_EQ(provider->empty_state_row(session, " "), expected);
  EXPECT_EQ(provider->empty_state_row(session, "mail")->title, "No matching windows");

  // The language changes on the living provider and shows in the very next call.
  provider->set_language("zh-CN");
  EXPECT_EQ(provider->empty_state_row(session, "")->title, "没有打开的窗口");
  EXPECT_EQ(provider->empty_state_row(session, "x")->title, "没有匹配的窗口");
  EXPECT_EQ(provider->search("").at(0).title, "打开的窗口");
  EXPECT_EQ(provider->match_search_engine("< ")->placeholder, "搜索打开的窗口");
}

TEST(OpenWindowsProvider, TitlesThatAreNotUtf8AreRepaired) {
  auto provider = provider_over({facts(3, 12, "caf\xe9")});
  const auto rows = provider->search("caf");
  ASSERT_EQ(rows.size(), 1u);
  // The lone byte E9 is not valid UTF-8 and is replaced by U+FFFD, bytes EF BF BD; the window
  // keeps its row.
  EXPECT_EQ(rows[0].title, "caf\xef\xbf\xbd");
}

// No setting is overridden for the root or for a session, and 30 ms is the wait even for a session
// this provider does not own.
TEST(OpenWindowsProvider, KeepsTheDefaultRootSettings) {
  auto provider = provider_over({});
  EXPECT_EQ(provider->root_settings(), SearchEngineSettings{});
  EXPECT_EQ(provider->engine_settings(SearchEngineSession{}), SearchEngineSettings{});
  EXPECT_EQ(provider->debounce(SearchEngineSession{}), std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace vemra::dynamic
