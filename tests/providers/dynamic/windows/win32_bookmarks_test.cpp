// Bookmarks on Windows: Chromium-family "Bookmarks" files under %LOCALAPPDATA% and Firefox
// profiles under %APPDATA%, with a places database that another connection holds open.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "providers/dynamic/browser_bookmarks.h"
#include "providers/dynamic/firefox_bookmarks_p.h"
#include "support/temp_dir.h"
#include "utils/native_path.h"

namespace vemra::bookmarks {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

std::string bookmarks_file(const std::string& name, const std::string& url) {
  return R"({"roots":{"bookmark_bar":{"name":"Bar","children":[{"type":"url","name":")" + name + R"(","url":")" +
         url + R"("}]}}})";
}

// A places database in write-ahead-log mode whose newest rows stay in the log while it is
// open, as in a running browser; the browser's connection keeps the files open meanwhile.
class Places {
 public:
  explicit Places(const fs::path& file) {
    fs::create_directories(file.parent_path());
    EXPECT_EQ(sqlite3_open(path_text(file).c_str(), &db_), SQLITE_OK);
    exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
         "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT);"
         "CREATE TABLE moz_bookmarks(id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent INTEGER, title TEXT)");
  }
  ~Places() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
  }

 private:
  sqlite3* db_ = nullptr;
};

// No copy folder of this process is left in the temporary folder.
bool copies_left() {
  const std::string prefix = "vemra-firefox-" + std::to_string(GetCurrentProcessId()) + "-";
  std::error_code ec;
  for (fs::directory_iterator it(fs::temp_directory_path(), ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (path_text(it->path().filename()).rfind(prefix, 0) == 0) return true;
  }
  return false;
}

class Win32Bookmarks : public ::testing::Test {
 protected:
  Win32Bookmarks()
      : local_("LOCALAPPDATA", path_text(dir_ / "Local").c_str()),
        roaming_("APPDATA", path_text(dir_ / "Roaming").c_str()) {}

  TempDir dir_;
  ScopedEnv local_;
  ScopedEnv roaming_;
};

TEST_F(Win32Bookmarks, ChromiumProfilesAndAnOpenFirefoxDatabaseAreRead) {
  dir_.write("Local/Google/Chrome/User Data/Default/Bookmarks", bookmarks_file("Chrome docs", "https://chrome.example/"));
  dir_.write("Local/Google/Chrome/User Data/Profile 2/Bookmarks", bookmarks_file("Work", "https://work.example/"));
  dir_.write("Local/Google/Chrome/User Data/Profile2/Bookmarks", bookmarks_file("No blank", "https://skip.example/"));
  dir_.write("Local/Google/Chrome/User Data/System Profile/Bookmarks", bookmarks_file("System", "https://sys.example/"));
  // The same address in a file whose path sorts first: its bookmark stays.
  dir_.write("Local/BraveSoftware/Brave-Browser/User Data/Default/Bookmarks",
             bookmarks_file("Brave copy", "HTTPS://WORK.example:443/"));
  dir_.write("Local/Microsoft/Edge/User Data/Default/Bookmarks", bookmarks_file("Edge", "https://edge.example/"));
  dir_.write("Roaming/Mozilla/Firefox/profiles.ini", "[Profile0]\r\nIsRelative=1\r\nPath=Profiles/abc.default\r\n");
  Places places(dir_ / "Roaming/Mozilla/Firefox/Profiles/abc.default/places.sqlite");
  places.exec("INSERT INTO moz_bookmarks VALUES(2, 2, NULL, 0, 'Menu');"
              "INSERT INTO moz_places VALUES(10, 'https://fox.example/');"
              "INSERT INTO moz_bookmarks VALUES(10, 1, 10, 2, 'Fox')");

  BookmarkCache cache;
  load_browser_bookmarks(cache);
  EXPECT_FALSE(cache.load_failed);
  std::vector<BrowserBookmark> expected = {
      {"Brave copy", "HTTPS://WORK.example:443/", "Bar", "Brave · Default"},
      {"Chrome docs", "https://chrome.example/", "Bar", "Chrome · Default"},
      {"Edge", "https://edge.example/", "Bar", "Edge · Default"},
      {"Fox", "https://fox.example/", "Menu", "Firefox · abc.default"},
  };
  EXPECT_EQ(*cache.bookmarks, expected);
  EXPECT_FALSE(copies_left());
}

TEST_F(Win32Bookmarks, WithoutAUsableIniTheProfilesFolderIsScanned) {
  Places places(dir_ / "Roaming/Mozilla/Firefox/Profiles/x.default-release/places.sqlite");
  places.exec("INSERT INTO moz_places VALUES(1, 'http://scan.example/');"
              "INSERT INTO moz_bookmarks VALUES(1, 1, 1, 0, 'Scanned')");
  dir_.write("Roaming/Mozilla/Firefox/stray.default/places.sqlite", "");
  const auto profiles = list_firefox_profiles(*firefox_folder());
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].label, "Firefox · x.default-release");
  EXPECT_EQ(profiles[0].database, dir_ / "Roaming/Mozilla/Firefox/Profiles/x.default-release/places.sqlite");

  BookmarkCache cache;
  load_browser_bookmarks(cache);
  ASSERT_EQ(cache.bookmarks->size(), 1u);
  EXPECT_EQ(cache.bookmarks->front().title, "Scanned");
  EXPECT_FALSE(copies_left());
}

TEST_F(Win32Bookmarks, WithoutLocalAppDataNothingIsRead) {
  Places places(dir_ / "Roaming/Mozilla/Firefox/Profiles/x.default/places.sqlite");
  places.exec("INSERT INTO moz_places VALUES(1, 'http://fox.example/');"
              "INSERT INTO moz_bookmarks VALUES(1, 1, 1, 0, 'Fox')");
  ScopedEnv no_local("LOCALAPPDATA", nullptr);
  BookmarkCache cache;
  load_browser_bookmarks(cache);
  EXPECT_TRUE(cache.load_failed);
  EXPECT_TRUE(cache.bookmarks->empty());
  EXPECT_TRUE(cache.files.empty());
}

TEST_F(Win32Bookmarks, AnUnreadableDatabaseFailsAndLeavesNoCopy) {
  dir_.write("Roaming/Mozilla/Firefox/Profiles/bad.default/places.sqlite", "this is no database");
  auto read = read_firefox_profile(dir_ / "Roaming/Mozilla/Firefox/Profiles/bad.default/places.sqlite", "l", 10);
  EXPECT_FALSE(read.ok());
  EXPECT_FALSE(read_firefox_profile(dir_ / "missing/places.sqlite", "l", 10).ok());
  EXPECT_FALSE(copies_left());
}

TEST(Win32FirefoxCopy, FolderNamesCarryTheProcessIdAndARisingSequence) {
  const std::string prefix = "vemra-firefox-" + std::to_string(GetCurrentProcessId()) + "-";
  const std::string a = next_firefox_copy_name();
  const std::string b = next_firefox_copy_name();
  ASSERT_EQ(a.rfind(prefix, 0), 0u);
  ASSERT_EQ(b.rfind(prefix, 0), 0u);
  EXPECT_EQ(std::stoull(b.substr(prefix.size())), std::stoull(a.substr(prefix.size())) + 1);
  EXPECT_EQ(firefox_copy_parent(), fs::temp_directory_path());
}

}  // namespace
}  // namespace vemra::bookmarks
