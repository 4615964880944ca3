/*
 * Checks the application index cache on disk: where it lives, what the writer leaves out, which
 * files the loader turns down and how the former location is used. Tests write an AppIndexState
 * with save_app_index_to or save_app_index, then read it with load_app_index_cache, which takes
 * the current path, the former path and the settings the cache must match. An empty result means
 * the cache is not used. Outside the fallback test, the former path names a file that is never
 * created.
 */
#include "core/engine/app_index_cache.h"

#include <gtest/gtest.h>

#include <filesystem>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "support/temp_dir.h"
#include "support/user_folders.h"

namespace vemra::engine {
namespace {

using test::ScopedEnv;
using test::TempDir;

SearchResult record(std::string id, std::string title = "Title") {
  SearchResult r;
  r.id = std::move(id);
  r.title = std::move(title);
  return r;
}

// ControlPanel appears in the records, the fingerprints and the times alike, so its absence after
// a round trip shows that it was filtered out.
AppIndexState sample_state() {
  AppIndexState s;
  s.sources[DiscoverySource::StartMenu] = store_records({record("lnk:a")});
  s.sources[DiscoverySource::ControlPanel] = store_records({record("cp:x")});
  s.source_fingerprints = {{DiscoverySource::StartMenu, 7}, {DiscoverySource::ControlPanel, 8}};
  s.source_indexed_at = {{DiscoverySource::StartMenu, 100}, {DiscoverySource::ControlPanel, 101}};
  return s;
}

// The first two expectations need VEMRA_PORTABLE_DIR to have no effect; the last two run with it
// set. It moves only the current path, while the former one stays under the local folder.
TEST(AppIndexCachePath, PortableFolderOrTheLocalFolder) {
  TempDir dir;
  test::PrivateUserFolders folders(dir.path());
  EXPECT_EQ(app_index_cache_path(), folders.local() / "Vemra" / "app-index-v11.json");
  EXPECT_EQ(former_app_index_cache_path(), folders.local() / "Zarvo" / "app-index-v11.json");
  ScopedEnv portable("VEMRA_PORTABLE_DIR", (dir / "p").string().c_str());
  EXPECT_EQ(app_index_cache_path(), dir / "p" / "data" / "cache" / "app-index-v11.json");
  EXPECT_EQ(former_app_index_cache_path(), folders.local() / "Zarvo" / "app-index-v11.json");
}

#if !defined(_WIN32)
TEST(AppIndexCachePath, PortableFolderOrXdgCache) {
  struct Case {
    const char* portable;
    const char* xdg_cache;
    const char* home;
    std::filesystem::path expected;
    std::filesystem::path former;
  };
  // A null portable value falls through to the cache folder, but an empty one still counts as set
  // and gives the relative path data/cache. A relative XDG_CACHE_HOME is passed over in favour of
  // HOME/.cache, and with nothing set both paths start at the current directory.
  const Case cases[] = {
      {"/p", "/c", "/h", "/p/data/cache/app-index-v11.json", "/c/Zarvo/app-index-v11.json"},
      {"", "/c", "/h", "data/cache/app-index-v11.json", "/c/Zarvo/app-index-v11.json"},
      {nullptr, "/c", "/h", "/c/Vemra/app-index-v11.json", "/c/Zarvo/app-index-v11.json"},
      {nullptr, "relative", "/h", "/h/.cache/Vemra/app-index-v11.json", "/h/.cache/Zarvo/app-index-v11.json"},
      {nullptr, nullptr, nullptr, "./Vemra/app-index-v11.json", "./Zarvo/app-index-v11.json"},
  };
  for (const Case& c : cases) {
    ScopedEnv portable("VEMRA_PORTABLE_DIR", c.portable);
    ScopedEnv cache("XDG_CACHE_HOME", c.xdg_cache);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(app_index_cache_path(), c.expected);
    EXPECT_EQ(former_app_index_cache_path(), c.former);
  }
}
#endif

TEST(AppIndexCache, SavedCacheReadsBackWithoutControlPanel) {
  TempDir dir;
  const AppIndexState state = sample_state();
  // Neither deep nor deep/cache exists yet, so the save has to create the parent folders.
  ASSERT_TRUE(save_app_index_to(state, dir / "deep/cache/app-index-v11.json").ok());
  const std::string text = test::read_file(dir / "deep/cache/app-index-v11.json");
  EXPECT_EQ(text.find("ControlPanel"), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  auto loaded = load_app_index_cache(dir / "deep/cache/app-index-v11.json", dir / "none", state.config);
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(loaded->sources.size(), 1u);
  EXPECT_EQ(loaded->sources[0].first, DiscoverySource::StartMenu);
  // The ControlPanel fingerprint, 8, must go together with its records.
  EXPECT_EQ(loaded->source_fingerprints, (std::vector<SourceNumber>{{DiscoverySource::StartMenu, 7}}));
}

TEST(AppIndexCache, StoredControlPanelRecordsAreNeverUsed) {
  TempDir dir;
  AppIndexState state;
  PersistedAppIndex stored;
  // Desktop keeps the written array non-empty, so the comma at the end of the text inserted below
  // is followed by another element. The 11 used there is the length of the search text, which puts
  // the new element right behind the opening bracket.
  stored.sources = {{DiscoverySource::ControlPanel, {record("cp:x")}}, {DiscoverySource::Desktop, {record("d")}}};
  std::string text;
  ASSERT_TRUE(serialize_persisted_app_index_compact(stored, text).ok());
  // The writer leaves ControlPanel out; put it back as a foreign writer might.
  text.replace(text.find("\"sources\":[") + 11, 0, "[\"ControlPanel\",[]],");
  dir.write("c.json", text);
  auto loaded = load_app_index_cache(dir / "c.json", dir / "none", state.config);
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(loaded->sources.size(), 1u);
  EXPECT_EQ(loaded->sources[0].first, DiscoverySource::Desktop);
}

TEST(AppIndexCache, SizeBoundaryOnWriteAndRead) {
  TempDir dir;
  AppIndexState state;
  SearchResult big = record("d", "");
  state.sources[DiscoverySource::Desktop] = store_records({big});
  auto base = app_index_cache_text(state);
  ASSERT_TRUE(base.ok());
  // The base text was measured with an empty title, and each 'a' adds exactly one byte because
  // JSON does not escape it. With a base of 300 bytes and a limit of 1000, 700 letters would fill
  // the file to the limit.
  big.title.assign(kAppIndexCacheMaxBytes - base->size(), 'a');
  state.sources[DiscoverySource::Desktop] = store_records({big});
  const std::filesystem::path path = dir / "app-index-v11.json";
  ASSERT_TRUE(save_app_index_to(state, path).ok());
  EXPECT_EQ(std::filesystem::file_size(path), kAppIndexCacheMaxBytes);
  EXPECT_TRUE(load_app_index_cache(path, dir / "none", state.config).has_value());

  // One byte more is neither written nor read.
  big.title.push_back('a');
  state.sources[DiscoverySource::Desktop] = store_records({big});
  EXPECT_FALSE(save_app_index_to(state, dir / "other.json").ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "other.json"));
  {
    // The save refuses to go over the limit, so the oversized file is made by hand. JSON allows
    // the extra space, which leaves size as the only ground for turning it down.
    std::string text = test::read_file(path);
    text.push_back(' ');  // still well formed, one byte over
    dir.write("app-index-v11.json", text);
  }
  EXPECT_FALSE(load_app_index_cache(path, dir / "none", state.config).has_value());
}

TEST(AppIndexCache, OnlyAWellFormedCacheOfThisVersionAndTheseSettingsIsUsed) {
  ProviderConfig current;
  current.indexed_directories = {"/apps", "/tools"};
  current.indexed_extensions = {"exe", "lnk"};
  // A cache without records still counts as used when its version and settings match, so the rows
  // built here need no sources.
  auto text_of = [&](std::uint32_t version, ProviderConfig config) {
    PersistedAppIndex p;
    p.version = version;
    p.config = std::move(config);
    std::string text;
    EXPECT_TRUE(serialize_persisted_app_index_compact(p, text).ok());
    return text;
  };
  // The order of extensions is significant, but a separator at the end of a folder does not make
  // it a different folder.
  ProviderConfig reordered = current;
  std::swap(reordered.indexed_extensions[0], reordered.indexed_extensions[1]);
  ProviderConfig trailing_separator = current;
  trailing_separator.indexed_directories[0] = "/apps/";
  ProviderConfig desktop_off = current;
  desktop_off.desktop = false;
  struct Case {
    const char* name;
    std::string text;
    bool used;
  };
  // Whitespace after the value is accepted, while a comma or a second value spoils the whole
  // cache.
  const Case cases[] = {
      {"same settings", text_of(11, current), true},
      {"trailing blank line", text_of(11, current) + "\n\n", true},
      {"folder with a trailing separator", text_of(11, trailing_separator), true},
      {"version 10", text_of(10, current), false},
      {"extensions in another order", text_of(11, reordered), false},
      {"written while desktop was off", text_of(11, desktop_off), false},
      {"trailing comma", text_of(11, current) + ",", false},
      {"a second value", text_of(11, current) + "{}", false},
      {"missing sources", "{\"version\":11,\"config\":{},\"source_fingerprints\":[],\"source_indexed_at\":[]}", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("c.json", c.text);
    EXPECT_EQ(load_app_index_cache(dir / "c.json", dir / "none", current).has_value(), c.used) << c.name;
  }
}

TEST(AppIndexCache, FormerCacheIsReadOnlyWhileOursIsMissing) {
  TempDir dir;
  test::PrivateUserFolders folders(dir.path());
  // This puts the current path under portable/data/cache and the former one under the private
  // local folder, so the two files are distinct.
  ScopedEnv portable("VEMRA_PORTABLE_DIR", (dir / "portable").string().c_str());
  AppIndexState former = sample_state();
  ASSERT_TRUE(save_app_index_to(former, former_app_index_cache_path()).ok());
  auto loaded = load_app_index_cache(app_index_cache_path(), former_app_index_cache_path(), former.config);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->sources[0].second[0].id, "lnk:a");

  // The next save goes to the portable location; from then on that one is read.
  AppIndexState ours;
  // A source and id that differ from the former cache tell which of the two files the second load
  // read.
  ours.sources[DiscoverySource::Desktop] = store_records({record("d:ours")});
  ours.cache_path = app_index_cache_path();
  save_app_index(ours);
  EXPECT_TRUE(std::filesystem::exists(dir / "portable/data/cache/app-index-v11.json"));
  loaded = load_app_index_cache(app_index_cache_path(), former_app_index_cache_path(), ours.config);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->sources[0].second[0].id, "d:ours");
}

#if !defined(_WIN32)
TEST(AppIndexCache, CacheThatIsNotARegularFileIsReportedIgnoredAndReplaced) {
  TempDir dir;
  AppIndexState state = sample_state();
  state.cache_path = dir / "app-index-v11.json";
  // A plain open of a FIFO for reading waits for a writer, so the loader has to check the file
  // type first or this test would hang.
  ASSERT_EQ(mkfifo(state.cache_path.c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(load_app_index_cache(state.cache_path, dir / "none", state.config).has_value());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ignoring application index cache " + state.cache_path.string() + ": not a regular file\n");
  // The cache is only derived data: the next save puts a real one in its place.
  save_app_index(state);
  EXPECT_TRUE(load_app_index_cache(state.cache_path, dir / "none", state.config).has_value());
}
#endif

TEST(AppIndexCache, FailedSaveLeavesTheOldFileWhole) {
  TempDir dir;
  AppIndexState state = sample_state();
  state.cache_path = dir / "app-index-v11.json";
  save_app_index(state);
  const std::string before = test::read_file(state.cache_path);
  // JSON text has to be valid UTF-8, so this folder makes the save fail.
  state.config.indexed_directories = {test::path_without_utf8_form()};
  // The extra record makes the state differ from the saved one, so an overwrite would show in the
  // comparison.
  state.sources[DiscoverySource::Desktop] = store_records({record("new")});
  save_app_index(state);
  EXPECT_EQ(test::read_file(state.cache_path), before);
}

}  // namespace
}  // namespace vemra::engine
