/*
 * Checks how Chromium bookmark files are read, limited and merged into a cache. The first tests
 * build JSON from small string helpers and pass it directly to the file reader, probing its
 * filters and its limits on count, address length, nesting and file size. The fixture tests write
 * profiles below a temporary configuration folder and run the whole load on the test's own thread.
 * A load keeps one entry per file in the cache and publishes a merged list, so successive loads in
 * a test depend on the entries left by earlier ones and on how far the clock has moved.
 */
#include "providers/dynamic/browser_bookmarks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace vemra::bookmarks {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// Both values are inserted without JSON escaping, so a quote or backslash in them would break the
// document. The same goes for the folder names below.
std::string url_node(const std::string& name, const std::string& url) {
  return R"({"type":"url","name":")" + name + R"(","url":")" + url + R"("})";
}

// The children are ready-made JSON nodes joined by commas; an empty string gives an empty folder.
std::string folder_node(const std::string& name, const std::string& children) {
  return R"({"type":"folder","name":")" + name + R"(","children":[)" + children + "]}";
}

// The bar comes before the other root, and the order of the expected bookmarks relies on that. The
// empty unknown root is there to show that it neither adds bookmarks nor makes the read fail.
std::string bookmarks_file(const std::string& bar, const std::string& other = "") {
  return R"({"checksum":"x","version":1,"roots":{"bookmark_bar":{"name":"Bar","type":"folder","children":[)" + bar +
         R"(]},"other":{"name":"Other","children":[)" + other + R"(]},"unknown_root":{}}})";
}

std::vector<std::string> urls(const BookmarkList& list) {
  std::vector<std::string> out;
  for (const auto& b : list) out.push_back(b.url);
  return out;
}

TEST(ChromiumBookmarks, KeepsHttpBookmarksWithTheirFolderPath) {
  TempDir dir;
  // Each node tests one rule. Addresses other than http and https are dropped, and a null address
  // skips just that node. A folder without a name adds nothing to the path, so "Deep" is listed
  // under "Bar / Work". Children of a url node are not visited, but a node of unknown type that
  // has children is walked like a folder.
  const std::string bar =
      url_node("Top", "https://top.example/") + "," + url_node("Script", "javascript:alert(1)") + "," +
      url_node("Local", "file:///etc/passwd") + "," + R"({"type":"url","name":"No url","url":null})" + "," +
      folder_node("Work", folder_node("", url_node("Deep", "http://deep.example/x")) + "," +
                              R"({"type":"url","name":"Kids ignored","url":"https://kids.example/","children":[)" +
                              url_node("kid", "https://kid.example/") + "]}") +
      "," + R"({"type":"weird","name":"Odd","children":[)" + url_node("In odd", "https://odd.example/") + "]}";
  const fs::path file = dir.write("Bookmarks", bookmarks_file(bar, url_node("O", "https://other.example/")));
  auto read = read_chromium_bookmarks(file, "Chrome · Default", 100);
  ASSERT_TRUE(read.ok()) << read.error().chain();
  const BookmarkList expected = {
      {"Top", "https://top.example/", "Bar", "Chrome · Default"},
      {"Deep", "http://deep.example/x", "Bar / Work", "Chrome · Default"},
      {"Kids ignored", "https://kids.example/", "Bar / Work", "Chrome · Default"},
      {"In odd", "https://odd.example/", "Bar / Odd", "Chrome · Default"},
      {"O", "https://other.example/", "Other", "Chrome · Default"},
  };
  EXPECT_EQ(*read, expected);
}

TEST(ChromiumBookmarks, StopsAtTheBudget) {
  TempDir dir;
  const fs::path file = dir.write(
      "Bookmarks", bookmarks_file(url_node("a", "https://a.example/") + "," + url_node("b", "https://b.example/"),
                                  url_node("c", "https://c.example/")));
  // With a budget of 1 the walk ends after the first bookmark of the bar and does not go on to the
  // other root. Reaching the budget is a success, even at 0, where the list is simply empty.
  auto read = read_chromium_bookmarks(file, "l", 1);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(urls(*read), std::vector<std::string>{"https://a.example/"});
  auto none = read_chromium_bookmarks(file, "l", 0);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST(ChromiumBookmarks, UrlLengthLimitIs16384Bytes) {
  TempDir dir;
  const std::string base = "https://long.example/";
  // The base has 21 bytes, so 16363 letters bring the address to exactly 16384, and the next one
  // is a single byte longer. An oversized address costs only its own bookmark, not the file.
  const std::string fits = base + std::string(16384 - base.size(), 'a');
  const std::string too_long = base + std::string(16385 - base.size(), 'b');
  const fs::path file =
      dir.write("Bookmarks", bookmarks_file(url_node("fits", fits) + "," + url_node("long", too_long)));
  auto read = read_chromium_bookmarks(file, "l", 10);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(urls(*read), std::vector<std::string>{fits});
}

TEST(ChromiumBookmarks, UnreadableFilesFail) {
  struct Case {
    const char* what;
    std::string text;
  };
  // These defects reject the whole file rather than one node. A null name or null children is
  // fatal although a null address is merely skipped, and a repeated key is an error instead of one
  // value replacing the other.
  const Case cases[] = {
      {"no roots", R"({"version":1})"},
      {"null name", bookmarks_file(R"({"type":"url","name":null,"url":"https://a.example/"})")},
      {"null children", bookmarks_file(R"({"type":"folder","name":"x","children":null})")},
      {"repeated key", R"({"roots":{"other":{"name":"a","name":"b"}}})"},
      {"trailing text", bookmarks_file("") + " x"},
      {"not json", "{"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const fs::path file = dir.write("Bookmarks", c.text);
    EXPECT_FALSE(read_chromium_bookmarks(file, "l", 10).ok()) << c.what;
  }
  EXPECT_FALSE(read_chromium_bookmarks(dir / "missing", "l", 10).ok());
  // A pipe in place of the file fails at once instead of blocking the load job.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(read_chromium_bookmarks(dir / "pipe", "l", 10).ok());
}

TEST(ChromiumBookmarks, NestingLimitOfTheReaderComesBeforeTheWalkLimit) {
  // A node d levels below its root is nesting level 3 + 2d; its children array the next one.
  auto nested = [](int depth, const std::string& innermost) {
    std::string text = innermost;
    // Wrapping works from the inside out, so the innermost node ends up one level deeper than the
    // number of folders: 61 folders put it at depth 62. That is nesting level 3 + 2 * 62 = 127,
    // which is still accepted.
    for (int i = 0; i < depth; ++i) text = folder_node("f", text);
    return R"({"roots":{"other":{"name":"Other","children":[)" + text + "]}}}";
  };
  TempDir dir;
  // The bookmark at depth 62 is read: 61 folders between it and the root.
  const fs::path deep_bookmark = dir.write("a/Bookmarks", nested(61, url_node("deep", "https://deep.example/")));
  auto read = read_chromium_bookmarks(deep_bookmark, "l", 10);
  ASSERT_TRUE(read.ok()) << read.error().chain();
  ASSERT_EQ(read->size(), 1u);
  // A folder at depth 62 with a children array is the 128th level.
  const fs::path deep_folder = dir.write("b/Bookmarks", nested(61, R"({"type":"folder","name":"x","children":[]})"));
  EXPECT_FALSE(read_chromium_bookmarks(deep_folder, "l", 10).ok());
}

TEST(ChromiumBookmarks, SizeLimitIs16MiB) {
  TempDir dir;
  const std::string body = bookmarks_file(url_node("a", "https://a.example/"));
  // Blanks after the JSON are legal, so the padding changes the size and nothing else. One further
  // blank must then be what makes the read fail.
  std::string exact = body + std::string(kMaxChromiumFileBytes - body.size(), ' ');
  const fs::path file = dir.write("Bookmarks", exact);
  EXPECT_TRUE(read_chromium_bookmarks(file, "l", 10).ok());
  exact.push_back(' ');
  dir.write("Bookmarks", exact);
  EXPECT_FALSE(read_chromium_bookmarks(file, "l", 10).ok());
}

TEST(BookmarkText, ClipTextEndsOnACharacterBoundary) {
  EXPECT_EQ(clip_text("short"), "short");
  const std::string exact(4096, 'a');
  EXPECT_EQ(clip_text(exact), exact);
  // "é" is two bytes; one that would straddle byte 4096 goes whole.
  const std::string straddling = std::string(4095, 'a') + "é";
  EXPECT_EQ(clip_text(straddling), std::string(4095, 'a'));
}

TEST(BookmarkText, UrlKeyIsTheSerialisedUrl) {
  // Scheme and host become lower-case and the default port goes, while path, query and fragment
  // stay. A missing path becomes "/", and text that is no address is its own key.
  EXPECT_EQ(bookmark_url_key("HTTP://Example.COM:80/a?b#c"), "http://example.com/a?b#c");
  EXPECT_EQ(bookmark_url_key("https://example.com"), "https://example.com/");
  EXPECT_EQ(bookmark_url_key("not a url"), "not a url");
}

// A temporary configuration folder with Chromium profiles, and a clock the test moves.
class BookmarkLoad : public ::testing::Test {
 protected:
  // The home folder is redirected too, so that no lookup can reach the real one. Loads run on the
  // calling thread here, which is why the clock can be a plain member without a lock.
  BookmarkLoad() : home_("HOME", (dir_ / "home").c_str()), config_("XDG_CONFIG_HOME", (dir_ / "config").c_str()) {
    cache_.now = [this] { return now_; };
  }
  // The returned path is also the key of the file's entry in the cache, as the budget test uses
  // it.
  fs::path profile(const std::string& browser, const std::string& name, const std::string& bookmarks) {
    return dir_.write("config/" + browser + "/" + name + "/Bookmarks", bookmarks);
  }
  void advance(std::chrono::seconds by) { now_ += by; }
  // Copies the list while holding the lock, so the result stays valid and unchanged when a later
  // load publishes a new one.
  BookmarkList list() {
    std::lock_guard lock(cache_.mutex);
    return *cache_.bookmarks;
  }

  TempDir dir_;
  ScopedEnv home_;
  ScopedEnv config_;
  Clock::time_point now_ = Clock::time_point() + std::chrono::hours(1);
  BookmarkCache cache_;
};

TEST_F(BookmarkLoad, ReadsDefaultAndProfileFoldersOnly) {
  // A folder counts if it is named exactly "Default" or begins with "Profile" and a blank. The
  // other three names each miss that rule by one detail.
  profile("google-chrome", "Default", bookmarks_file(url_node("d", "https://default.example/")));
  profile("google-chrome", "Profile 1", bookmarks_file(url_node("p", "https://profile1.example/")));
  profile("google-chrome", "Profile", bookmarks_file(url_node("x", "https://no-blank.example/")));
  profile("google-chrome", "My Profile 2", bookmarks_file(url_node("x", "https://prefixed.example/")));
  profile("google-chrome", "default", bookmarks_file(url_node("x", "https://lower.example/")));
  load_browser_bookmarks(cache_);
  std::vector<std::string> got = urls(list());
  // Sorted so that the test does not depend on the order in which the profile folders are read.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"https://default.example/", "https://profile1.example/"}));
  EXPECT_FALSE(cache_.load_failed);
}

TEST_F(BookmarkLoad, SameUrlKeepsTheBookmarkOfTheFileThatSortsFirst) {
  // The two addresses differ as text but share one key once the host is lower-cased and port 443
  // is dropped. Paths are compared by bytes, and "B" comes before "g", so Brave wins although its
  // file is written second.
  profile("google-chrome", "Default", bookmarks_file(url_node("from chrome", "https://Same.example:443/")));
  profile("BraveSoftware/Brave-Browser", "Default", bookmarks_file(url_node("from brave", "https://same.example/")));
  load_browser_bookmarks(cache_);
  const BookmarkList got = list();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, "from brave");
  EXPECT_EQ(got[0].source, "Brave · Default");
}

TEST_F(BookmarkLoad, AFileThatStopsParsingKeepsItsLastGoodBookmarks) {
  const fs::path file = profile("chromium", "Default", bookmarks_file(url_node("a", "https://a.example/")));
  load_browser_bookmarks(cache_);
  ASSERT_EQ(list().size(), 1u);
  // The temporary stream is closed at the end of this statement, so the broken text is on disk
  // before the next load.
  std::ofstream(file, std::ios::trunc) << "{broken";
  // Without this step the file would not be due, and the broken text would never be read.
  advance(std::chrono::seconds(300));
  load_browser_bookmarks(cache_);
  EXPECT_EQ(urls(list()), std::vector<std::string>{"https://a.example/"});
  // Nothing was stored in that run.
  EXPECT_TRUE(cache_.load_failed);
}

TEST_F(BookmarkLoad, AFileIsReadAtMostOnceIn300Seconds) {
  const fs::path file = profile("chromium", "Default", bookmarks_file(url_node("a", "https://a.example/")));
  load_browser_bookmarks(cache_);
  std::ofstream(file, std::ios::trunc) << bookmarks_file(url_node("b", "https://b.example/"));
  advance(std::chrono::seconds(299));
  // Cleared by hand so that the value checked below comes from the next run. A run in which no
  // file is due stores nothing, and that also counts as failed.
  cache_.load_failed = false;
  load_browser_bookmarks(cache_);
  EXPECT_EQ(urls(list()), std::vector<std::string>{"https://a.example/"});
  EXPECT_TRUE(cache_.load_failed);
  // 299 + 1 = 300 seconds since the last read, the first moment at which the file is due again.
  advance(std::chrono::seconds(1));
  load_browser_bookmarks(cache_);
  EXPECT_EQ(urls(list()), std::vector<std::string>{"https://b.example/"});
}

TEST_F(BookmarkLoad, WithoutAConfigurationFolderNothingIsRead) {
  profile("chromium", "Default", bookmarks_file(url_node("a", "https://a.example/")));
  // These overrides end before those of the fixture, so the variables are put back in reverse
  // order.
  ScopedEnv no_home("HOME", nullptr);
  ScopedEnv no_config("XDG_CONFIG_HOME", nullptr);
  load_browser_bookmarks(cache_);
  EXPECT_TRUE(cache_.load_failed);
  EXPECT_TRUE(cache_.files.empty());
  EXPECT_TRUE(list().empty());
}

TEST_F(BookmarkLoad, AProfileWithoutBookmarksTakesAPlace) {
  // The profile folder exists without a bookmarks file. It still gets an entry in the cache and so
  // uses up one of the limited file places, although nothing could be read.
  fs::create_directories(dir_ / "config/vivaldi/Default");
  load_browser_bookmarks(cache_);
  EXPECT_EQ(cache_.files.size(), 1u);
  EXPECT_TRUE(cache_.load_failed);
}

TEST_F(BookmarkLoad, BudgetIsWhatTheOtherFilesLeave) {
  BookmarkList held;
  for (int i = 0; i < 4990; ++i) held.push_back({"t", "https://h" + std::to_string(i) + ".example/", "", "x"});
  // This path belongs to no browser folder, so the load never rereads it, but its bookmarks count
  // against the total of 5000. That leaves 5000 - 4990 = 10 places for the 20 bookmarks of the
  // real file.
  cache_.files["/held/Bookmarks"].bookmarks = held;
  std::string many;
  for (int i = 0; i < 20; ++i) many += (i ? "," : "") + url_node("n", "https://n" + std::to_string(i) + ".example/");
  const fs::path file = profile("chromium", "Default", bookmarks_file(many));
  load_browser_bookmarks(cache_);
  EXPECT_EQ(cache_.files[file].bookmarks.size(), 10u);
  EXPECT_EQ(list().size(), 5000u);

  cache_.files["/held/Bookmarks"].bookmarks.push_back({"t", "https://more.example/", "", "x"});
  // Fills the held entry up to 5000 with copies of one address. The copies share a key and would
  // merge in the published list, yet each one uses budget, so the real file is left with 0.
  cache_.files["/held/Bookmarks"].bookmarks.resize(5000, {"t", "https://more.example/", "", "x"});
  advance(std::chrono::seconds(300));
  load_browser_bookmarks(cache_);
  EXPECT_TRUE(cache_.files[file].bookmarks.empty());
  EXPECT_FALSE(cache_.load_failed);  // the empty list was stored
}

TEST_F(BookmarkLoad, At32FilesNewProfilesAreNeverRead) {
  // Indexing the map is enough to create the empty entries. With 32 of them present, a profile not
  // yet known gets neither an entry nor a read.
  for (int i = 0; i < 32; ++i) cache_.files["/other/" + std::to_string(i) + "/Bookmarks"];
  profile("chromium", "Default", bookmarks_file(url_node("a", "https://a.example/")));
  load_browser_bookmarks(cache_);
  EXPECT_EQ(cache_.files.size(), 32u);
  EXPECT_TRUE(list().empty());
}

TEST(BookmarkPaths, MapOrderComparesComponentBytes) {
  PathComponentLess less;
  // Capitals sort before small letters because bytes are compared, and a path sorts before the
  // paths below it. "/a//b" and "/a/b" are less in neither direction, so a map treats them as the
  // same key.
  EXPECT_TRUE(less("/c/BraveSoftware/x", "/c/google-chrome/x"));
  EXPECT_TRUE(less("/a/B", "/a/a"));
  EXPECT_TRUE(less("/a", "/a/b"));
  EXPECT_FALSE(less("/a//b", "/a/b"));
  EXPECT_FALSE(less("/a/b", "/a//b"));
}

}  // namespace
}  // namespace vemra::bookmarks
