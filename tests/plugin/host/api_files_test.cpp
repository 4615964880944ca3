/*
 * Runs small Lua chunks against the file search and clipboard functions of the vemra table and
 * checks their results and exact error texts. The fixture points HOME at a temporary tree and
 * VEMRA_PLOCATE_DB at a path where no database exists, so searches walk that tree until a test
 * builds a database of it. The tests on cancelling and deadlines put a query context in scope
 * around a chunk, and the search has to notice it. The clipboard test swaps the service function
 * behind the Lua call and needs no files.
 */
#include "plugin/host/api_files_p.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "plugin/host/fixtures/scripting/scripting_state.h"
#include "plugin/host/plugin_query_p.h"
#include "providers/dynamic/plocate_query.h"
#include "support/temp_dir.h"

namespace vemra::plugin {
namespace {

using namespace std::chrono_literals;
using test::json_of;
using test::ScriptingState;
using vemra::test::ScopedEnv;
using vemra::test::TempDir;

// Names of the entries a chunk returned, checking that each path ends in its name.
std::vector<std::string> entry_names(const json::Value& list) {
  std::vector<std::string> out;
  for (const auto& entry : list.as_array()) {
    const std::string& name = entry.find("name")->as_string();
    EXPECT_TRUE(entry.find("path")->as_string().ends_with("/" + name)) << name;
    out.push_back(name);
  }
  return out;
}

// A home tree for the folder walk and, when asked, a private locate database of it.
class FileSearchTest : public testing::Test {
 protected:
  // Two of the three files hold "report", once with a capital R, so a search for the lower-case
  // word finds both only when it ignores case.
  FileSearchTest() {
    for (const char* file : {"docs/report-alpha.txt", "docs/Report-beta.md", "notes/other.txt"}) {
      dir_.write(std::string("home/") + file, "x");
    }
  }

  // Indexes only the temporary home tree (-U) into a file of its own (-o). With -l 0 the database
  // is made without the visibility check on parent folders. The function returns void because
  // ASSERT_EQ leaves through a plain return.
  void build_locate_database() {
    database_.reset();  // the old value comes back first, so that the new one is what stays
    database_ = std::make_unique<ScopedEnv>("VEMRA_PLOCATE_DB", (dir_ / "plocate.db").c_str());
    const std::string command = "updatedb -U '" + (dir_ / "home").string() + "' -o '" + (dir_ / "plocate.db").string() +
                                "' -l 0";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // Runs a chunk that is expected to succeed. A failure is recorded with its message and a default
  // value is returned, so the test goes on and compares against that.
  json::Value run(const std::string& chunk) {
    auto got = s_.run(chunk);
    EXPECT_TRUE(got.ok()) << chunk << ": " << (got.ok() ? "" : got.error().message());
    return got.ok() ? std::move(got).value() : json::Value();
  }

  // The order of these members matters: home_ and database_ take their paths from dir_, and s_ is
  // made once both variables are set. They go in reverse order, so the interpreter ends before the
  // environment is put back.
  TempDir dir_;
  ScopedEnv home_{"HOME", (dir_ / "home").c_str()};
  // Nothing creates none.db, so the locate database counts as missing at the start of each test.
  // The pointer lets build_locate_database() end this setting early and put another in its place.
  std::unique_ptr<ScopedEnv> database_ = std::make_unique<ScopedEnv>("VEMRA_PLOCATE_DB", (dir_ / "none.db").c_str());
  ScriptingState s_{{PluginPermission::FileSearch, PluginPermission::Everything}};
};

// The state holds no permission at all. The calls with good arguments fail on the permission,
// while the last two also have bad arguments and report those instead, which proves the order of
// the checks.
TEST_F(FileSearchTest, PermissionsAreCheckedAfterTheArguments) {
  ScriptingState none;
  struct Case {
    std::string chunk;
    std::string message;
  };
  const Case cases[] = {
      {"vemra.file_search('report')", "plugin permission required: file_search"},
      {"vemra.file_search_backend()", "plugin permission required: file_search"},
      {"vemra.everything_search('report')", "plugin permission required: everything"},
      {"vemra.everything_icon_target()", "plugin permission required: everything"},
      {"vemra.clipboard_set('text')", "plugin permission required: clipboard"},
      {"vemra.file_search()", "bad argument #1 to 'file_search' (string expected, got no value)"},
      {"vemra.clipboard_set({})", "bad argument #1 to 'clipboard_set' (string expected, got table)"},
  };
  for (const auto& c : cases) EXPECT_EQ(none.error_of(c.chunk), c.message) << c.chunk;
}

// Fractions are accepted: -0.5 passes as an offset where -1 is refused, and 1.9 passes as a limit.
// Numeric strings count as numbers and nil as an argument left out, while 2^64 is out of range.
TEST_F(FileSearchTest, WholeNumberArgumentsAndTheirBounds) {
  struct Case {
    std::string args;
    std::string error_start;  // empty: accepted
  };
  const Case cases[] = {
      {"'report', 0, 1", ""},       {"'report', -0.5, 1.9", ""}, {"'report', '0', '20'", ""},
      {"'report', nil, nil", ""},   {"'report', -1", "bad argument #2 to 'file_search'"},
      {"'report', 0, -3", "bad argument #3 to 'file_search'"},
      {"'report', 0, 'ten'", "bad argument #3 to 'file_search'"},
      {"'report', {}, 1", "bad argument #2 to 'file_search' (number expected, got table)"},
      {"'report', 0, 2^64", "bad argument #3 to 'file_search'"},
  };
  for (const auto& c : cases) {
    const std::string error = s_.error_of("return vemra.file_search(" + c.args + ")");
    // Every string starts with the empty string, so the first half alone would let any error pass
    // for an accepted case. The second half demands that no error was raised exactly when none is
    // expected.
    EXPECT_TRUE(error.starts_with(c.error_start) && (c.error_start.empty() == error.empty()))
        << c.args << " raised \"" << error << "\"";
  }
}

TEST_F(FileSearchTest, SearchesTheHomeFolderWhenTheLocateDatabaseIsMissing) {
  // An unknown backend name is treated like 'windows-index', but asking for 'everything' by name
  // reports it as unavailable instead of falling back.
  EXPECT_EQ(run("return {vemra.file_search_backend(), vemra.file_search_backend('everything'), "
                "vemra.file_search_backend('windows-index'), vemra.file_search_backend('bogus')}"),
            json_of(R"(["windows-index", "everything-unavailable", "windows-index", "windows-index"])"));
  const std::vector<std::string> both = {"report-alpha.txt", "Report-beta.md"};
  EXPECT_EQ(entry_names(run("return vemra.file_search('report')")), both);
  EXPECT_EQ(entry_names(run("return vemra.file_search('report', 0, 10, 'windows-index')")), both);
  // The third argument is the limit and the second an offset: 1 skips report-alpha.txt and leaves
  // the second match.
  EXPECT_EQ(entry_names(run("return vemra.file_search('report', 1)")), std::vector<std::string>{"Report-beta.md"});
  // A limit of 0 is raised to 1 rather than returning nothing.
  EXPECT_EQ(entry_names(run("return vemra.file_search('report', 0, 0)")).size(), 1u);
  // Naming the missing backend gives an empty list, not an error and not the results of the folder
  // walk.
  EXPECT_EQ(run("return #vemra.file_search('report', nil, nil, 'everything')"), json_of("0"));
  EXPECT_EQ(run("return #vemra.file_search('   ')"), json_of("0"));
}

TEST_F(FileSearchTest, LimitsAreAtMost256) {
  // 300 matches are more than both the default limit of 30 and the cap of 256, so each count below
  // comes from the limit and not from the number of files. A request for 1000 is cut down without
  // an error.
  for (int i = 0; i < 300; ++i) dir_.write("home/many/item-" + std::to_string(i), "");
  EXPECT_EQ(run("return #vemra.file_search('item-')"), json_of("30"));
  EXPECT_EQ(run("return #vemra.file_search('item-', 0, 1000)"), json_of("256"));
}

// Once the database exists, the call without a name also picks 'everything', which the test for
// the missing database sees as 'windows-index'.
TEST_F(FileSearchTest, UsesTheLocateDatabaseWhenItIsThere) {
  build_locate_database();
  EXPECT_EQ(run("return {vemra.file_search_backend(), vemra.file_search_backend('everything')}"),
            json_of(R"(["everything", "everything"])"));
  const std::vector<std::string> both = {"report-alpha.txt", "Report-beta.md"};
  EXPECT_EQ(entry_names(run("return vemra.everything_search('report')")), both);
  EXPECT_EQ(entry_names(run("return vemra.file_search('report', 0, 5, 'everything')")), both);
  EXPECT_EQ(entry_names(run("return vemra.everything_search('report', 1, 5)")), std::vector<std::string>{"Report-beta.md"});
}

TEST_F(FileSearchTest, IconTargetIsTheLocateProgram) {
  // The path is optional: without a locate program the Lua call has to return nil, so the test
  // holds on machines with and without it.
  const auto expected = file_search::everything_executable_path();
  EXPECT_EQ(run("return vemra.everything_icon_target()"), expected ? json::Value(*expected) : json::Value());
}

TEST_F(FileSearchTest, ANewerQueryOrAPassedDeadlineStopsTheSearch) {
  const engine::QueryContext abandoned("report");
  // Invalidated before it is put into the context below, so the search meets a query that is
  // already out of date.
  abandoned.invalidate();
  PluginQueryContext superseded{.query = abandoned, .timeout = {}, .started = {}};
  // Started one second ago with 1 ms allowed, so the deadline passed 999 ms before the first call.
  PluginQueryContext late{.query = engine::QueryContext("report"), .timeout = 1ms,
                          .started = std::chrono::steady_clock::now() - 1s};
  {
    ScopedQueryContext scope(superseded);
    EXPECT_EQ(s_.error_of("vemra.file_search('report', 0, 5, 'windows-index')"), "plugin query cancelled");
  }
  {
    ScopedQueryContext scope(late);
    EXPECT_EQ(s_.error_of("vemra.file_search('report')"), "plugin query timed out");
    EXPECT_EQ(s_.error_of("vemra.everything_search('report')"), "plugin query timed out");
  }
}

// The search runs under a 3 s deadline counted from `started`. Waiting until 4 s after that same
// moment passes the deadline however long the search took, so the check at the end stays quiet
// only if the search lifted it.
TEST_F(FileSearchTest, AHomeFolderSearchLiftsTheQueryDeadline) {
  const auto started = std::chrono::steady_clock::now();
  ScopedQueryContext scope(PluginQueryContext{.query = std::nullopt, .timeout = 3s, .started = started});
  EXPECT_EQ(entry_names(run("return vemra.file_search('report', 0, 5, 'windows-index')")).size(), 2u);
  std::this_thread::sleep_until(started + 4s);
  EXPECT_EQ(check_plugin_query_interrupt(), std::nullopt);
}

TEST(ClipboardTest, PutsTheTextThroughTheApplicationsClipboard) {
  ScriptingState s{{PluginPermission::Clipboard}};
  std::string clipboard;
  s.services().set_clipboard_text = [&](std::string_view text) -> Status {
    clipboard = text;
    return {};
  };
  // select('#', ...) counts the returned values, so 0 means that the call returns nothing at all,
  // not even nil. The doubled backslashes leave the escapes for Lua to decode.
  EXPECT_EQ(s.run("return select('#', vemra.clipboard_set('copied \\xC3\\xA9'))").value(), json_of("0"));
  EXPECT_EQ(clipboard, "copied \xC3\xA9");
  EXPECT_EQ(s.run("vemra.clipboard_set(42) return true").value(), json_of("true"));
  EXPECT_EQ(clipboard, "42");

  // The service's own error text reaches Lua unchanged, with the context in front of the cause.
  s.services().set_clipboard_text = [](std::string_view) -> Status {
    return Error("no display").context("write system clipboard");
  };
  EXPECT_EQ(s.error_of("vemra.clipboard_set('x')"), "write system clipboard: no display");
  // An unset service has to raise a Lua error with the same start; calling an empty std::function
  // would throw instead.
  s.services().set_clipboard_text = nullptr;
  EXPECT_TRUE(s.error_of("vemra.clipboard_set('x')").starts_with("write system clipboard"));
}

}  // namespace
}  // namespace vemra::plugin
