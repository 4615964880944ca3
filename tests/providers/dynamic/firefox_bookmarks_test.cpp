/*
 * Checks reading bookmarks out of Firefox profiles, from finding the profiles to the merged cache.
 * Places writes a small database and stays open beside the reader, so fresh rows sit in the
 * write-ahead log and must be read from there. The reader works on a copy under XDG_RUNTIME_DIR,
 * and the FirefoxRead tests check that none is left behind, after failures too. The profile tests
 * cover profiles.ini and the folder scan that replaces it, and the last one runs the complete
 * load.
 */
#include "providers/dynamic/firefox_bookmarks_p.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>

#include "providers/dynamic/browser_bookmarks.h"
#include "support/temp_dir.h"

namespace vemra::bookmarks {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// A places database with the two tables the reader asks, kept open so that the test can leave
// its newest rows in the write-ahead log, as a running browser does.
class Places {
 public:
  explicit Places(const fs::path& file) {
    fs::create_directories(file.parent_path());
    EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
    exec("PRAGMA journal_mode=WAL");
    // Without automatic checkpoints SQLite does not move the rows into the main file while the
    // connection is open, so a reader that copied just the main file would miss them.
    exec("PRAGMA wal_autocheckpoint=0");
    exec("CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT)");
    exec("CREATE TABLE moz_bookmarks(id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent INTEGER, title TEXT)");
  }
  // Closing the last connection checkpoints the log into the database and removes it, so a test
  // about the log has to keep its Places alive during the read.
  ~Places() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* message = nullptr;
    // SQLite allocates the message and leaves it null on success; sqlite3_free accepts null.
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
  }
  // Folders are rows of type 2 without a place. A null title stands for an untitled folder such as
  // the root.
  void folder(int id, int parent, const char* title) {
    bind_exec("INSERT INTO moz_bookmarks(id, type, fk, parent, title) VALUES(?1, 2, NULL, ?2, ?3)", id, parent, title,
              nullptr);
  }
  // Uses one id for both rows, so that fk points at the place just inserted. Ids must therefore be
  // unique across folders and bookmarks within a test.
  void bookmark(int id, int parent, const char* title, const char* url) {
    bind_exec("INSERT INTO moz_places(id, url) VALUES(?1, ?4)", id, 0, nullptr, url);
    bind_exec("INSERT INTO moz_bookmarks(id, type, fk, parent, title) VALUES(?1, 1, ?1, ?2, ?3)", id, parent, title,
              nullptr);
  }

 private:
  void bind_exec(const char* sql, int id, int parent, const char* title, const char* url) {
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr), SQLITE_OK);
    sqlite3_bind_int(stmt, 1, id);
    // The count is the largest parameter index, not the number of parameters used. The insert with
    // ?1 and ?4 reports 4, so slots 2 and 3 are bound too, without effect.
    if (sqlite3_bind_parameter_count(stmt) >= 2) sqlite3_bind_int(stmt, 2, parent);
    if (sqlite3_bind_parameter_count(stmt) >= 3) {
      // SQLITE_TRANSIENT makes SQLite take its own copy, so the text need not outlive the call.
      title ? sqlite3_bind_text(stmt, 3, title, -1, SQLITE_TRANSIENT) : sqlite3_bind_null(stmt, 3);
    }
    if (sqlite3_bind_parameter_count(stmt) >= 4) {
      url ? sqlite3_bind_text(stmt, 4, url, -1, SQLITE_TRANSIENT) : sqlite3_bind_null(stmt, 4);
    }
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
  }
  sqlite3* db_ = nullptr;
};

class FirefoxRead : public ::testing::Test {
 protected:
  // The folder has to exist before the read, and copies_left needs it too, since is_empty throws
  // for a missing path.
  FirefoxRead() : runtime_("XDG_RUNTIME_DIR", (dir_ / "run").c_str()) { fs::create_directories(dir_ / "run"); }
  fs::path database() const { return dir_ / "profile/places.sqlite"; }
  bool copies_left() const { return !fs::is_empty(dir_ / "run"); }

  TempDir dir_;
  ScopedEnv runtime_;
};

TEST_F(FirefoxRead, ReadsBookmarksWithFolderChainsFromTheLog) {
  Places places(database());
  places.folder(1, 0, nullptr);  // the untitled root
  places.folder(2, 1, "Toolbar");
  places.folder(3, 2, "Work");
  // These two folders are each other's parent, so following the chain upwards would not end
  // without a limit.
  places.folder(10, 11, "Loop A");
  places.folder(11, 10, "Loop B");
  places.bookmark(100, 3, "Docs", "https://docs.example/guide");
  places.bookmark(101, 99, "Orphan", "http://orphan.example/");
  places.bookmark(102, 2, nullptr, "https://untitled.example/");
  places.bookmark(103, 2, "Script", "javascript:void(0)");
  places.bookmark(104, 2, "No host", "https://");
  places.bookmark(105, 10, "Looped", "https://loop.example/");

  auto read = read_firefox_profile(database(), "Firefox · abc", 100);
  ASSERT_TRUE(read.ok()) << read.error().chain();
  // Two of the six are dropped: the javascript link and the address without a host. A missing
  // parent or title does not drop a bookmark; it leaves that field empty.
  ASSERT_EQ(read->size(), 4u);
  // The chain is climbed from the bookmark but written from the top. The untitled root adds
  // neither a name nor a separator.
  EXPECT_EQ((*read)[0], (BrowserBookmark{"Docs", "https://docs.example/guide", "Toolbar / Work", "Firefox · abc"}));
  EXPECT_EQ((*read)[1], (BrowserBookmark{"Orphan", "http://orphan.example/", "", "Firefox · abc"}));
  EXPECT_EQ((*read)[2], (BrowserBookmark{"", "https://untitled.example/", "Toolbar", "Firefox · abc"}));
  EXPECT_EQ((*read)[3].url, "https://loop.example/");
  // 64 lookups around a two-folder loop: 32 of each title.
  EXPECT_EQ(std::count((*read)[3].folder_path.begin(), (*read)[3].folder_path.end(), '/'), 63);
  EXPECT_FALSE(copies_left());
}

TEST_F(FirefoxRead, BudgetBoundsTheRowsAndZeroGivesNone) {
  Places places(database());
  places.bookmark(1, 0, "a", "https://a.example/");
  places.bookmark(2, 0, "b", "https://b.example/");
  // The last argument limits the rows taken from this profile. Reaching it is a success, and so is
  // a budget of zero.
  auto one = read_firefox_profile(database(), "l", 1);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->size(), 1u);
  auto none = read_firefox_profile(database(), "l", 0);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_F(FirefoxRead, BadRowsFailTheWholeProfile) {
  struct Case {
    const char* what;
    std::string sql;
  };
  // Each case adds a bad row next to a good bookmark, and the read must fail rather than return
  // the good one alone. SQLite keeps the blob and the word 'top' as they are, since column types
  // there are just preferences, so the reader meets values of the wrong type.
  const Case cases[] = {
      {"long url", "INSERT INTO moz_places VALUES(51, 'https://x.example/" + std::string(32769, 'u') + "'); "
                   "INSERT INTO moz_bookmarks VALUES(51, 1, 51, 0, 'x')"},
      {"long title", "INSERT INTO moz_bookmarks VALUES(60, 2, NULL, 0, '" + std::string(32769, 't') + "')"},
      {"blob folder title", "INSERT INTO moz_bookmarks VALUES(70, 2, NULL, 0, X'41')"},
      {"text folder parent", "INSERT INTO moz_bookmarks VALUES(71, 2, NULL, 'top', 'a')"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir / "p/places.sqlite";
    Places places(file);
    places.bookmark(1, 0, "ok", "https://ok.example/");
    places.exec(c.sql);
    EXPECT_FALSE(read_firefox_profile(file, "l", 100).ok()) << c.what;
  }
  // The databases of the loop lie in their own folders, but the copies went to the fixture's
  // runtime folder, so one check covers all four failures.
  EXPECT_FALSE(copies_left());
}

TEST_F(FirefoxRead, QuotesInDataStayData) {
  Places places(database());
  places.bookmark(1, 0, "x' OR '1'='1", "https://a.example/?q=%27;DROP%20TABLE%20moz_places");
  auto read = read_firefox_profile(database(), "l", 10);
  ASSERT_TRUE(read.ok());
  ASSERT_EQ(read->size(), 1u);
  // The title comes back character for character, and the percent signs in the address do not
  // upset the read.
  EXPECT_EQ((*read)[0].title, "x' OR '1'='1");
}

TEST_F(FirefoxRead, LogSizeLimitIs64MiB) {
  Places places(database());
  places.bookmark(1, 0, "a", "https://a.example/");
  // Moves the bookmark into the main file and empties the log, so overwriting the log with zeros
  // loses no data.
  places.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  // A log of zeros is no valid log; SQLite ignores it, but the copy limit applies first.
  fs::path wal = database();
  // Appends to the file name itself; the / operator would make a path below the database file.
  wal += "-wal";
  fs::resize_file(wal, kMaxPlacesWalBytes);
  // The limit is inclusive: a log of exactly kMaxPlacesWalBytes is still copied, and one more byte
  // fails the profile.
  EXPECT_TRUE(read_firefox_profile(database(), "l", 10).ok());
  fs::resize_file(wal, kMaxPlacesWalBytes + 1);
  EXPECT_FALSE(read_firefox_profile(database(), "l", 10).ok());
  EXPECT_FALSE(copies_left());
}

TEST_F(FirefoxRead, QueriesStopAtTheDeadline) {
  TempDir dir;
  const fs::path file = dir / "slow/places.sqlite";
  {
    // Closed again at the end of the block, so the table can be replaced by a view over a
    // connection of its own.
    Places places(file);
    places.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  // A places table that takes seconds to produce its one row.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "DROP TABLE moz_places; CREATE VIEW moz_places AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                         "SELECT x + 1 FROM c WHERE x < 1000000000) SELECT max(x) AS id, 'https://a.example/' AS url "
                         "FROM c; INSERT INTO moz_bookmarks VALUES(1, 1, 1, 0, 'a')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const auto started = std::chrono::steady_clock::now();
  auto read = read_firefox_profile(file, "l", 10);
  // Running out of time is an error and not an empty list, so a slow profile cannot pass for one
  // without bookmarks.
  EXPECT_FALSE(read.ok());
  // Generous on purpose: it proves that the query was interrupted, not at which moment.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_FALSE(copies_left());
}

// No Places is created here, so even the profile folder is missing. That counts as a failure,
// unlike a database without bookmarks.
TEST_F(FirefoxRead, MissingDatabaseFails) { EXPECT_FALSE(read_firefox_profile(database(), "l", 10).ok()); }

TEST(FirefoxCopy, FolderNamesCarryThePidAndARisingSequence) {
  const std::string prefix = "vemra-firefox-" + std::to_string(::getpid()) + "-";
  const std::string a = next_firefox_copy_name();
  const std::string b = next_firefox_copy_name();
  ASSERT_EQ(a.rfind(prefix, 0), 0u);
  ASSERT_EQ(b.rfind(prefix, 0), 0u);
  // The sequence belongs to the process, so this holds as long as nothing else asks for a name
  // between the two calls.
  EXPECT_EQ(std::stoull(b.substr(prefix.size())), std::stoull(a.substr(prefix.size())) + 1);
}

// Turns the profiles into plain pairs, which compare and print easily, and keeps their order.
std::vector<std::pair<std::string, std::string>> listed(const fs::path& firefox) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const FirefoxProfile& p : list_firefox_profiles(firefox)) out.emplace_back(p.database.string(), p.label);
  return out;
}

TEST(FirefoxProfiles, ProfilesIniSections) {
  TempDir dir;
  const fs::path ff = dir / "firefox";
  const std::string root = ff.string();
  // Only sections named Profile count. IsRelative must be exactly "0" to make a path absolute, so
  // "00" and " 0" stay relative. "Path = blanks" gives no profile because the blank belongs to the
  // key. A repeated Path is replaced by the last one, and an indented header is accepted.
  dir.write("firefox/profiles.ini",
            "[General]\nPath=general\n"
            "[Install4F96D1932A9F858E]\nDefault=x\nPath=install\n"
            "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=abc.default\r\n"
            "[Profile1]\nIsRelative=0\nPath=/abs/Profiles/def.work\n"
            "[Profile2]\nIsRelative=00\nPath=rel00\n"
            "[Profile3]\nIsRelative= 0\nPath=spaced\n"
            "[Profile4]\nPath = blanks\n"
            "  [Profile5]  \nPath=abc.default\n"
            "[Profile6]\nPath=first\nPath=second/\n");
  // A path listed twice stays listed twice. The label is what follows the last slash, so "second/"
  // ends up with an empty one.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {root + "/abc.default/places.sqlite", "Firefox · abc.default"},
      {"/abs/Profiles/def.work/places.sqlite", "Firefox · def.work"},
      {root + "/rel00/places.sqlite", "Firefox · rel00"},
      {root + "/spaced/places.sqlite", "Firefox · spaced"},
      {root + "/abc.default/places.sqlite", "Firefox · abc.default"},
      {root + "/second/places.sqlite", "Firefox · "},
  };
  EXPECT_EQ(listed(ff), expected);
}

TEST(FirefoxProfiles, ByteOrderMarkLineIsNoHeader) {
  TempDir dir;
  // The mark sticks to the first header, so that line opens no section and the Path below it
  // belongs to none. The second section is read normally.
  dir.write("firefox/profiles.ini", "\xEF\xBB\xBF[Profile0]\nPath=a\n[Profile1]\nPath=b\n");
  const auto got = listed(dir / "firefox");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, "Firefox · b");
}

TEST(FirefoxProfiles, FolderScanOnlyWithoutAUsableIni) {
  TempDir dir;
  fs::create_directories(dir / "firefox/xyz.default-release");
  dir.write("firefox/not-a-folder", "x");
  fs::create_symlink(dir / "firefox/xyz.default-release", dir / "firefox/linked");
  // The plain file and the symbolic link are skipped; only the real folder counts as a profile.
  const auto scanned = listed(dir / "firefox");
  ASSERT_EQ(scanned.size(), 1u);
  EXPECT_EQ(scanned[0].second, "Firefox · xyz.default-release");

  // A usable profiles.ini wins even if the folder it names does not exist: there is no scan, and
  // the existing profile is not added.
  dir.write("firefox/profiles.ini", "[Profile0]\nPath=missing\n");
  const auto named = listed(dir / "firefox");
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].second, "Firefox · missing");

  dir.write("firefox/profiles.ini", "[General]\nStartWithLastProfile=1\n\xff\n");
  EXPECT_EQ(listed(dir / "firefox").size(), 1u);  // not UTF-8: the folder is scanned
}

TEST(FirefoxProfiles, AtMost32) {
  TempDir dir;
  std::string ini;
  for (int i = 0; i < 40; ++i) ini += "[Profile" + std::to_string(i) + "]\nPath=p" + std::to_string(i) + "\n";
  dir.write("firefox/profiles.ini", ini);
  // The 40 sections are valid, so it is the limit that cuts the list.
  EXPECT_EQ(listed(dir / "firefox").size(), 32u);
}

TEST(FirefoxLoad, ProfilesJoinTheLoadRun) {
  TempDir dir;
  // All three variables are redirected, so that bookmarks of the user running the tests cannot
  // enter the count below.
  ScopedEnv home("HOME", dir.path().c_str());
  ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  dir.write(".mozilla/firefox/profiles.ini", "[Profile0]\nIsRelative=1\nPath=abc.default\n");
  // Stays open during the load, as with a running Firefox, so the bookmark is found through the
  // log.
  Places places(dir / ".mozilla/firefox/abc.default/places.sqlite");
  places.bookmark(1, 0, "Fox", "https://fox.example/");
  BookmarkCache cache;
  load_browser_bookmarks(cache);
  ASSERT_EQ(cache.bookmarks->size(), 1u);
  EXPECT_EQ(cache.bookmarks->front().source, "Firefox · abc.default");
  EXPECT_FALSE(cache.load_failed);
}

}  // namespace
}  // namespace vemra::bookmarks
