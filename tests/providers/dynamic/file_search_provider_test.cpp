/*
 * Exercises file search from the keyword that opens a session down to the rows of a page. The
 * fixture points HOME and VEMRA_PLOCATE_DB at a temporary tree, and its provider shares one state
 * object with the tests, so set_backend changes what the next call sees. Queries go either to the
 * locate database or to a walk of the home folder, and many cases differ just in which of the two
 * should answer. The HomeWalk tests call the walk directly with their own roots.
 */
#include "providers/dynamic/file_search_provider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "core/engine/query_engine.h"
#include "providers/dynamic/file_search_backend.h"
#include "providers/dynamic/home_walk_p.h"
#include "providers/dynamic/plocate_query.h"
#include "support/temp_dir.h"

namespace vemra::file_search {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// The id is what ties a query to file search; the other session fields keep their defaults.
SearchEngineSession files_session() {
  SearchEngineSession s;
  s.id = std::string(kFileSearchSessionId);
  return s;
}

std::vector<std::string> names(const std::vector<FileSearchEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

// A home tree with a private plocate database of it, and a provider wired to both.
class FileSearchTest : public ::testing::Test {
 protected:
  // The file names carry a leading dash, a double quote and a shell substitution, so that a query
  // or path passed on without care shows up as a wrong result. Five of the seven contain "report"
  // in some spelling, one of them in a hidden folder.
  FileSearchTest()
      : home_("HOME", (dir_ / "home").c_str()), database_("VEMRA_PLOCATE_DB", (dir_ / "plocate.db").c_str()) {
    for (const char* file : {"docs/report.txt", "docs/Report-2024.md", "docs/-rf.txt", "a/b/report final.pdf",
                             ".hidden/report.txt", "docs/quote\"d report.txt", "docs/$(touch pwned).txt"}) {
      dir_.write(std::string("home/") + file, "x");
    }
    // The option -l 0 turns off plocate's visibility requirement, which lets an ordinary user
    // build and read a private database. The paths stand in single quotes, so the temporary
    // folder's path must not contain one.
    const std::string command = "updatedb -U '" + (dir_ / "home").string() + "' -o '" +
                                (dir_ / "plocate.db").string() + "' -l 0";
    EXPECT_EQ(std::system(command.c_str()), 0);
    state_->enabled = true;
  }
  // May be called repeatedly within a test: the provider holds the same state object and picks up
  // the change on its next call. The keyword is replaced under its lock, after the same
  // normalization that turns "  ff  " into "ff".
  void set_backend(std::string_view backend, bool enabled = true, std::string_view keyword = "e") {
    state_->backend = engine::file_search_backend_from_name(backend);
    state_->enabled = enabled;
    std::unique_lock lock(state_->keyword_lock);
    state_->keyword = engine::normalize_file_search_keyword(keyword);
  }
  std::string home() const { return (dir_ / "home").string(); }

  // Declaration order matters here: the two environment overrides take their paths from dir_, and
  // provider_ is handed state_, so each must come after what it uses.
  TempDir dir_;
  ScopedEnv home_;
  ScopedEnv database_;
  engine::SharedFileSearchState state_ = std::make_shared<engine::FileSearchState>();
  FileSearchProvider provider_{"en", state_};
};

TEST_F(FileSearchTest, SessionFollowsTheKeyword) {
  struct Case {
    const char* keyword;
    const char* text;
    std::optional<std::string> argument;
  };
  // Leading blanks are dropped and exactly one space after the keyword is consumed, so "  e
  // report" leaves " report". A bare keyword or a tab opens no session. Keywords that are blank or
  // contain a space fall back to "e".
  const Case cases[] = {
      {"e", "e report", "report"},
      {"e", "E report", "report"},
      {"e", "  e  report", " report"},
      {"e", "e", std::nullopt},
      {"e", "ereport", std::nullopt},
      {"e", "e\treport", std::nullopt},
      {"  ff  ", "ff x y", "x y"},
      {"a b", "e x", "x"},
      {"", "e x", "x"},
      {"   ", "e x", "x"},
  };
  for (const Case& c : cases) {
    set_backend("auto", true, c.keyword);
    const auto got = provider_.match_search_engine(c.text);
    // Has to be an assertion: the lines below dereference both optionals once they are known to
    // agree.
    ASSERT_EQ(got.has_value(), c.argument.has_value()) << c.keyword << " / " << c.text;
    if (!got) continue;
    EXPECT_EQ(got->argument, *c.argument) << c.text;
    EXPECT_EQ(got->id, "plugin:everything:search");
    EXPECT_EQ(got->title, "Search files");
    EXPECT_EQ(got->placeholder, "Search files");
    EXPECT_EQ(got->mode, SessionMode::Search);
  }
  set_backend("auto", true, "ff");
  // The prefix is the keyword with its separating space, and the entry row reports the same one,
  // so choosing the row and typing the keyword lead to the same session.
  EXPECT_EQ(provider_.match_search_engine("ff x")->prefix, "ff ");
  EXPECT_EQ(provider_.entry_engine_prefix("plugin:everything:entry"), "ff ");
}

TEST_F(FileSearchTest, EntryRowForEmptyAndTypedQueries) {
  // The home folder backend is chosen so that the titles do not depend on a locate database being
  // present.
  set_backend("windows-index");
  const SearchResult empty = provider_.search("")[0];
  EXPECT_EQ(empty.title, "Search files");
  EXPECT_EQ(empty.location, "Search file names in your home folder");
  EXPECT_EQ(empty.ranking_bias, 0);
  EXPECT_EQ(empty.visibility, ResultVisibility::EmptyQueryOnly);
  EXPECT_EQ(empty.aliases, (std::vector<std::string>{"e", "Everything", "File Search", "文件搜索"}));
  EXPECT_EQ(empty.actions, std::vector<Action>{Action{Action::EnterSearchEngine{"e "}}});
  // The typed text is quoted with its leading space intact. The row now shows for every query, and
  // the bias of -1000 ranks it down.
  const SearchResult typed = provider_.search(" abc")[0];
  EXPECT_EQ(typed.title, "Search files \" abc\"");
  EXPECT_EQ(typed.ranking_bias, -1000);
  EXPECT_EQ(typed.visibility, ResultVisibility::Always);
  EXPECT_EQ(provider_.root_settings().matching_policy, MatchingPolicy::ProviderOwned);
}

TEST_F(FileSearchTest, EverythingConfiguredButUnavailable) {
  // Overrides the fixture's database path until the end of the test.
  ScopedEnv missing("VEMRA_PLOCATE_DB", (dir_ / "missing.db").c_str());
  // An explicit choice of "everything" does not fall back: the rows say that plocate is
  // unavailable, and a page stays empty although the home folder holds matching files.
  set_backend("everything");
  const SearchResult row = provider_.search("")[0];
  // The root row gives the bare reason, while the session's empty state adds the command. With a
  // private path that command needs -o and -l 0.
  const std::string advice = "No plocate database at " + (dir_ / "missing.db").string() +
                             ". Create it with: updatedb -l 0 -U \"$HOME\" -o '" + (dir_ / "missing.db").string() + "'";
  EXPECT_EQ(row.title, "plocate is unavailable");
  EXPECT_EQ(row.location, "No plocate database at " + (dir_ / "missing.db").string());
  EXPECT_EQ(row.icon, IconSpec::named("folder-open"));
  const SearchResult empty = *provider_.empty_state_row(files_session(), "x");
  EXPECT_EQ(empty.title, "plocate is unavailable");
  EXPECT_EQ(*empty.description, advice);
  EXPECT_TRUE(empty.location.empty());
  // Pages are empty, without an error and without the home walk.
  EXPECT_TRUE(provider_.search_engine(engine::QueryContext("report", files_session())).empty());
}

TEST_F(FileSearchTest, EverythingAvailableNamesItself) {
  set_backend("auto");
  // Without a usable database "auto" would pick the home walk and the title below would be a
  // different one, so stop here if the fixture's updatedb run failed.
  ASSERT_TRUE(everything_available());
  const SearchResult row = provider_.search("")[0];
  EXPECT_EQ(row.title, "Search with plocate");
  // plocate has no icon of its own: the folder glyph, not the desktop's generic program icon.
  EXPECT_EQ(row.icon, IconSpec::named("folder-open"));
  EXPECT_EQ(provider_.empty_state_row(files_session(), "")->icon, IconSpec::named("folder-open"));
}

// What the session's empty state says, with and without a database, in both languages.
TEST_F(FileSearchTest, EmptyStateSaysHowToCreateAMissingDatabase) {
  // The path goes into the command as one shell word, its quote included.
  const std::string quoted = "'" + (dir_ / "it").string() + "'\\''s missing.db'";
  struct Case {
    const char* name;
    const char* backend;
    const char* language;
    bool database;
    std::string title;
    std::string description;
  };
  const std::string missing = (dir_ / "it's missing.db").string();
  const Case cases[] = {
      {"plocate", "auto", "en", true, "Search with plocate", "Search file names in the plocate database"},
      {"plocate in Chinese", "everything", "zh-CN", true, "使用 plocate 搜索", "在 plocate 数据库中搜索文件名"},
      {"home folder chosen", "windows-index", "en", true, "Search files", "Search file names in your home folder"},
      {"automatic without a database", "auto", "en", false, "Search files",
       "No plocate database at " + missing + ", so only your home folder is searched. Create it with: updatedb -l 0 "
       "-U \"$HOME\" -o " + quoted},
      {"automatic without a database in Chinese", "auto", "zh-CN", false, "搜索文件",
       missing + " 处没有 plocate 数据库，因此只搜索主文件夹。创建命令：updatedb -l 0 -U \"$HOME\" -o " + quoted},
      {"plocate chosen without a database", "everything", "zh-CN", false, "plocate 不可用",
       missing + " 处没有 plocate 数据库。创建命令：updatedb -l 0 -U \"$HOME\" -o " + quoted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one pass of the loop, so each case starts again from the fixture's path.
    ScopedEnv database("VEMRA_PLOCATE_DB", c.database ? (dir_ / "plocate.db").c_str() : missing.c_str());
    // The language is fixed at construction, so each case needs a provider of its own; the backend
    // comes from the shared state and can be set afterwards.
    FileSearchProvider provider{c.language, state_};
    set_backend(c.backend);
    const SearchResult empty = *provider.empty_state_row(files_session(), "readme");
    EXPECT_EQ(empty.title, c.title);
    EXPECT_EQ(empty.description, c.description);
  }
  // The root row has one line: it names the fall-back and leaves the command to the session.
  ScopedEnv no_database("VEMRA_PLOCATE_DB", missing.c_str());
  set_backend("auto");
  EXPECT_EQ(provider_.search("")[0].location, "No plocate database, so only your home folder is searched");
  // The system database is made by plocate's own job.
  ScopedEnv system_database("VEMRA_PLOCATE_DB", nullptr);
  // Depends on the machine: where a system database exists, the empty state has nothing to explain
  // and this part is skipped. The system path takes the short command, with sudo and without the
  // private options.
  if (!everything_available()) {
    set_backend("auto");
    EXPECT_EQ(*provider_.empty_state_row(files_session(), "x")->description,
              "No plocate database at /var/lib/plocate/plocate.db, so only your home folder is searched. Create it "
              "with: sudo updatedb");
  }
}

TEST_F(FileSearchTest, DisabledProviderGivesNothing) {
  // Turning the provider off silences each entry point separately, the paged one included, even
  // for text that would match the keyword.
  set_backend("auto", false);
  EXPECT_TRUE(provider_.search("").empty());
  EXPECT_FALSE(provider_.match_search_engine("e report").has_value());
  EXPECT_TRUE(provider_.search_engine(engine::QueryContext("report", files_session())).empty());
  EXPECT_TRUE(provider_.search_engine_page(engine::QueryContext("report", files_session()), 0).empty());
}

TEST_F(FileSearchTest, PagesComeFromTheLocateDatabaseSortedByName) {
  set_backend("everything");
  // Upper case in the query finds lower case names. The order ignores case too: by bytes
  // "Report-2024.md" would come first, but here it stands between "report final.pdf" and
  // "report.txt".
  const auto rows = provider_.search_engine(engine::QueryContext("REPORT", files_session()));
  std::vector<std::string> titles;
  for (const auto& r : rows) titles.push_back(r.title);
  // .hidden is in the locate database too; "-" sorts before ".".
  EXPECT_EQ(titles, (std::vector<std::string>{"quote\"d report.txt", "report final.pdf", "Report-2024.md", "report.txt",
                                              "report.txt"}));
  const SearchResult& first = rows[0];
  const std::string path = home() + "/docs/quote\"d report.txt";
  EXPECT_EQ(first.id, "plugin:everything:file:" + path);
  EXPECT_EQ(first.location, path);
  EXPECT_EQ(first.category, ResultCategory::Document);
  EXPECT_EQ(first.icon, IconSpec::system(Path(path)));
  EXPECT_TRUE(provider_.search_engine(engine::QueryContext("  ", files_session())).empty());
  // The last argument is an offset in rows, not a page number: five matches minus three leave two.
  const auto second_page = provider_.search_engine_page(engine::QueryContext("report", files_session()), 3);
  ASSERT_EQ(second_page.size(), 2u);
  EXPECT_EQ(second_page[1].title, "report.txt");
  // A run given up before the search starts asks the database nothing.
  const engine::QueryContext stale("report", files_session());
  // Invalidated before the call, so the query must end at its first look at the context, although
  // "report" has five matches.
  stale.invalidate();
  EXPECT_TRUE(provider_.search_engine(stale).empty());
  EXPECT_TRUE(provider_.search_engine_page(stale, 3).empty());
}

TEST_F(FileSearchTest, QueriesAreOneArgumentAndNeverOptions) {
  // Calls the locate query directly, with no cancel check, so that an error reaches the test
  // instead of becoming an empty page.
  auto query = [](std::string_view q) { return query_everything(q, 0, 30, {}); };
  // Taken as options, this text would change how the locate program runs; taken as a pattern, it
  // finds the one file of that name.
  auto dash = query("-rf");
  ASSERT_TRUE(dash.ok()) << dash.error().chain();
  EXPECT_EQ(names(*dash), std::vector<std::string>{"-rf.txt"});
  auto shell = query("$(touch pwned)");
  ASSERT_TRUE(shell.ok());
  EXPECT_EQ(names(*shell), std::vector<std::string>{"$(touch pwned).txt"});
  // A shell would have run the substitution and created this file in the working directory.
  EXPECT_FALSE(fs::exists("pwned"));
  // Read as an option, this would succeed and print a help text. As a pattern it matches no file,
  // and no match is an empty success rather than an error.
  auto help = query("--help");
  ASSERT_TRUE(help.ok());
  EXPECT_TRUE(help->empty());
  auto padded = query("  report  ");
  ASSERT_TRUE(padded.ok());
  // Surrounding blanks are trimmed before matching. All five files are found, the hidden one
  // included.
  EXPECT_EQ(padded->size(), 5u);
  auto none = query("nothing-matches-this");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_F(FileSearchTest, CancelledQueriesEndWithTheCancelMessage) {
  const FileSearchCancelCheck cancelled = [] { return std::optional<FileSearchStop>({engine::QueryOutcome::Cancelled, "stop now"}); };
  // A stop that is already set ends the search for each backend name, and its message comes back
  // unchanged as the error.
  for (std::string_view backend : {"auto", "everything", "windows-index"}) {
    auto got = run_file_search("report", 0, 30, backend, cancelled, [] {});
    ASSERT_FALSE(got.ok()) << backend;
    EXPECT_EQ(got.error().message(), "stop now");
  }
  // Cancelled while the locate program runs: after the first check.
  int calls = 0;
  // Lets the first check pass and stops from the second on, so the query is ended after it has
  // begun. The outcome is a timeout this time, and its message is passed on in the same way.
  const FileSearchCancelCheck later = [&calls]() -> std::optional<FileSearchStop> {
    if (++calls == 1) return std::nullopt;
    return FileSearchStop{engine::QueryOutcome::TimedOut, "late stop"};
  };
  auto got = query_everything("report", 0, 30, later);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "late stop");
}

// The hook runs when a search goes to the home walk, as the fallback test shows. It must stay
// silent here, because a blank query and a count of zero are answered with an empty success before
// a backend is chosen.
TEST_F(FileSearchTest, BlankQueryOrZeroCountAsksNoBackend) {
  bool hooked = false;
  for (std::string_view backend : {"auto", "everything", "windows-index"}) {
    auto blank = run_file_search("   ", 0, 30, backend, {}, [&] { hooked = true; });
    ASSERT_TRUE(blank.ok());
    EXPECT_TRUE(blank->empty());
    auto zero = run_file_search("report", 0, 0, backend, {}, [&] { hooked = true; });
    ASSERT_TRUE(zero.ok());
    EXPECT_TRUE(zero->empty());
  }
  EXPECT_FALSE(hooked);
}

TEST_F(FileSearchTest, AutoFallsBackToTheHomeWalk) {
  ScopedEnv missing("VEMRA_PLOCATE_DB", (dir_ / "missing.db").c_str());
  EXPECT_EQ(effective_file_search_backend("auto"), "windows-index");
  // The capitalized spelling does not count as the explicit choice: it resolves to the home walk,
  // as "auto" does, while the exact "everything" further down stays with the missing database.
  EXPECT_EQ(effective_file_search_backend("Everything"), "windows-index");
  bool hooked = false;
  auto got = run_file_search("report", 0, 30, "auto", {}, [&] { hooked = true; });
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(hooked);
  // Sorted by path; hidden folders are not walked.
  EXPECT_EQ(names(*got), (std::vector<std::string>{"report final.pdf", "quote\"d report.txt", "Report-2024.md",
                                                   "report.txt"}));
  // The explicit choice gives an empty success, not the home files and not an error.
  auto everything = run_file_search("report", 0, 30, "everything", {}, {});
  ASSERT_TRUE(everything.ok());
  EXPECT_TRUE(everything->empty());
}

TEST_F(FileSearchTest, FailedPageQueryPrintsOneLine) {
  ScopedEnv missing("VEMRA_PLOCATE_DB", (dir_ / "missing.db").c_str());
  // The provider was built while HOME still named the fixture's tree. The message names the new
  // folder, so the root is looked up for each query and not at construction.
  ScopedEnv gone("HOME", (dir_ / "gone").c_str());
  set_backend("windows-index");
  ::testing::internal::CaptureStderr();
  // The page interface has no room for an error, so the caller gets an empty page and the reason
  // goes to stderr.
  EXPECT_TRUE(provider_.search_engine(engine::QueryContext("report", files_session())).empty());
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 tests for a prefix. The system's own error text follows
  // and differs between platforms, so it is not compared.
  EXPECT_EQ(printed.rfind("[file-search] query failed: Windows Search could not query any local volume: " +
                              (dir_ / "gone").string() + ": ",
                          0),
            0u)
      << printed;
}

TEST(HomeWalk, PagesOfTheSortedMatches) {
  TempDir dir;
  // Spreads 300 files over seven folders, more than the limit of 256. With the two files written
  // afterwards, 302 names contain "match", since "nomatch.txt" does as well.
  for (int i = 0; i < 300; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d/match%03d.txt", i % 7, i);
    dir.write(name, "");
  }
  dir.write("nested/deeper/MATCH.txt", "");
  dir.write("nomatch.txt", "");
  // Points back at the root. A walk that followed it would meet the same files again under longer
  // paths.
  fs::create_directory_symlink(dir.path(), dir / "loop");
  const std::vector<fs::path> roots = {dir.path()};
  auto first = query_home_walk(roots, " match ", 0, 30, {});
  ASSERT_TRUE(first.ok()) << first.error().chain();
  ASSERT_EQ(first->size(), 30u);
  EXPECT_EQ((*first)[0].path, (dir / "f000/match000.txt").string());
  // Strictly less, so this checks for duplicates as well as for the order.
  for (std::size_t i = 1; i < first->size(); ++i) EXPECT_LT((*first)[i - 1].path, (*first)[i].path);
  // At most 256 files are asked for: offset 250 leaves 6.
  auto late = query_home_walk(roots, "match", 250, 30, {});
  ASSERT_TRUE(late.ok());
  EXPECT_EQ(late->size(), 6u);
  // An offset at the limit is an empty page and not an error, although more files match.
  auto beyond = query_home_walk(roots, "match", 256, 30, {});
  ASSERT_TRUE(beyond.ok());
  EXPECT_TRUE(beyond->empty());
  // Asking for 400 gives 256, which shows that the limit holds for the count as well as for the
  // offset.
  auto upper = query_home_walk(roots, "MaTcH", 0, 400, {});
  ASSERT_TRUE(upper.ok());
  EXPECT_EQ(upper->size(), 256u);
}

TEST(HomeWalk, CaseTwinsCollapseAndFailuresNeedEveryRoot) {
  TempDir dir;
  dir.write("one/Same.txt", "");
  dir.write("ONE/same.txt", "");
  // The two files differ by case alone, which needs a case-sensitive file system. They fold into
  // one entry, and the path that is lower by bytes stays: "ONE" sorts before "one". The missing
  // root costs nothing while another root can be read.
  auto got = query_home_walk({dir / "one", dir / "ONE", dir / "missing"}, "same", 0, 30, {});
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].path, (dir / "ONE/same.txt").string());
  // With no readable root at all the query fails, and the message lists each root with its own
  // reason, joined by "; ".
  auto failed = query_home_walk({dir / "missing", dir / "gone"}, "same", 0, 30, {});
  ASSERT_FALSE(failed.ok());
  const std::string text = failed.error().message();
  EXPECT_EQ(text.rfind("Windows Search could not query any local volume: " + (dir / "missing").string() + ": ", 0),
            0u);
  EXPECT_NE(text.find("; " + (dir / "gone").string() + ": "), std::string::npos);
  // Having nothing to search is not a failure: no root could fail, so the answer is an empty
  // success.
  auto no_roots = query_home_walk({}, "same", 0, 30, {});
  ASSERT_TRUE(no_roots.ok());
  EXPECT_TRUE(no_roots->empty());
}

}  // namespace
}  // namespace vemra::file_search
